package stereo;

/**
 * A camera or stereo step of a {@link StereoCamera} failed.
 *
 * <p>The message is the line {@link brimlet#cppGrabImage} would print for the
 * same failure, without its {@code "ERROR: "}, for example
 * {@code flycaptureGrabImage() reported failure injected through SIMCAM_FAIL.};
 * {@link #label()} is the step's label alone, for example
 * {@code flycaptureGrabImage()}. Nothing is printed and the process goes on.
 */
public class StereoCameraException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** The failing step's label. */
    private final String label;

    /**
     * Creates the exception for a failed step.
     *
     * @param label the step's label, for example {@code "flycaptureGrabImage()"}
     * @param message the whole text, {@code "<label> reported <reason>."}
     */
    public StereoCameraException(String label, String message) {
        super(message);
        this.label = label;
    }

    /**
     * The label of the step that failed, as in the failure lines of
     * {@link brimlet#cppGrabImage}.
     *
     * @return the label, for example {@code "flycaptureGrabImage()"}
     */
    public String label() {
        return label;
    }
}
