package stereo;

/**
 * One rectified colour frame from the stereo camera per call.
 *
 * <p>Each call of {@link #cppGrabImage} opens the camera, downloads its stereo
 * calibration, grabs one frame, rectifies the first camera's colour image and
 * closes everything again. Nothing is kept between calls. Calls from several
 * threads are taken one at a time.
 *
 * <h2>Result layout</h2>
 * The result is one flat {@code int[]} of {@code 3 * R * C} elements, three
 * planes of R rows and C columns one after another:
 * <pre>
 *   index = plane * R * C + row * C + column
 * </pre>
 * <table>
 *   <caption>Planes</caption>
 *   <tr><th>plane</th><th>mode 1 (RGB)</th><th>any other mode (HSV)</th></tr>
 *   <tr><td>0</td><td>red 0..255</td><td>hue 0..360 (360 is not folded to 0)</td></tr>
 *   <tr><td>1</td><td>green 0..255</td><td>saturation: 1 when the smallest channel is 0, else 0</td></tr>
 *   <tr><td>2</td><td>blue 0..255</td><td>value 0..255 (the largest channel)</td></tr>
 * </table>
 * R x C is fixed when the native library is built: 240 x 320 (variant A) or
 * 120 x 160 (variant B), given as {@link #ROWS} and {@link #COLS}. Grey pixels
 * give hue 0 and saturation 0.
 *
 * <h2>Loading</h2>
 * The class loads the native library {@code stereo_brimlet} when it is first
 * used: an installed one on {@code java.library.path} if there is one,
 * otherwise the copy the jar carries for the platform (Linux x86-64 and any
 * other built into it), extracted once into the user's cache folder
 * ({@code $XDG_CACHE_HOME/stereo_brimlet}, else
 * {@code $HOME/.cache/stereo_brimlet}) or, where that cannot be used, the
 * temporary folder. Nothing needs to be set:
 * {@code java -cp stereo-brimlet.jar:. App} is enough. A library of another
 * variant or version than the jar is refused with an
 * {@link UnsatisfiedLinkError}; {@link BrimletLibrary#loaded()} tells which
 * library a program got.
 *
 * <h2>Failures end the process</h2>
 * When a camera or stereo step fails, the native library prints one line
 * {@code ERROR: <step>() reported <reason>.} on standard output and ends the
 * whole process with exit status 1: no exception is thrown and shutdown hooks
 * do not run. The exceptions the call can throw are listed at
 * {@link #cppGrabImage}; none of them stands for a failing camera step.
 *
 * <h2>Streaming</h2>
 * {@link StereoCamera} keeps the camera open and grabs frames at its frame
 * rate, with the same planes, and reports failures as exceptions instead.
 */
public class brimlet {
    /**
     * Rows of every returned plane: 240 in variant A, 120 in variant B. The
     * loaded library's own, read from it when the class is loaded (it must
     * match the jar's, see {@link BrimletLibrary}), never compiled into the
     * caller.
     */
    public static final int ROWS = BrimletLibrary.loaded().rows();

    /** Columns of every returned plane: 320 in variant A, 160 in variant B; see {@link #ROWS}. */
    public static final int COLS = BrimletLibrary.loaded().cols();

    /** The mode for red, green and blue planes; {@link Planes} turns them into an image and back. */
    public static final int RGB = 1;

    /**
     * A mode for hue, saturation and value planes. Any mode other than
     * {@link #RGB} gives them; this is the one to name.
     */
    public static final int HSV = 2;

    /**
     * A handle on the camera; it holds nothing, so one can serve a whole
     * program, and any number can exist.
     */
    public brimlet() {}

    /**
     * Grabs, rectifies and converts one fresh frame.
     *
     * @param resolution read (its first two elements, if present) but without
     *     effect: the size is fixed by the build; may be null
     * @param snapshot when true, a variant A library also writes the rectified
     *     frame to {@code logging/pic0.ppm} under the current directory (the
     *     folder must exist; a failed write is silent); variant B ignores it
     * @param mode 1 for red, green and blue planes; any other value for hue,
     *     saturation and value planes
     * @return the three planes, {@code 3 * R * C} elements (see the class comment)
     * @throws OutOfMemoryError when the Java heap has no room for the result
     *     array, or the JVM cannot give the library access to its elements;
     *     the camera is closed again and the next call can succeed
     * @throws IllegalStateException when a {@link StereoCamera} is open in this
     *     process (it holds the camera; nothing is grabbed and the process goes
     *     on), or when the native library cannot return a frame at all: its
     *     rectified size does not fit a Java array, or the lock that gives each
     *     call the camera to itself cannot be taken
     */
    public native int[] cppGrabImage(int[] resolution, boolean snapshot, int mode);
}
