package stereo;

import java.lang.ref.Cleaner;

/**
 * The stereo camera kept open: frames at the camera's own frame rate, with the
 * same planes {@link brimlet#cppGrabImage} returns, failures as exceptions.
 *
 * <p>{@link #open()} brings the camera up once (context, bus 0, calibration,
 * stereo context, camera check, streaming, rectified size); each
 * {@link #grab} or {@link #grabInto} then grabs, rectifies and converts one
 * fresh frame; {@link #close()} stops streaming and releases everything.
 * Buffers are allocated once, when the camera is opened, so
 * {@link #grabInto} allocates nothing per frame.
 *
 * <pre>{@code
 * try (StereoCamera camera = StereoCamera.open()) {
 *     int[] planes = new int[3 * camera.rows() * camera.cols()];
 *     while (running) {
 *         camera.grabInto(planes, 0);   // hue, saturation, value
 *         segment(planes, camera.timestampMicros());
 *     }
 * }
 * }</pre>
 *
 * <p>A failing camera or stereo step throws {@link StereoCameraException};
 * nothing is printed and the process goes on. A failure in {@code open}
 * releases what was already acquired; after a failed grab the camera can only
 * be closed, and then opened again.
 *
 * <p>One camera: while a {@code StereoCamera} is open, a second {@code open}
 * and {@link brimlet#cppGrabImage} throw {@link IllegalStateException} at once.
 * Calls on one {@code StereoCamera} from several threads take turns. A camera
 * that is never closed is closed once it is no longer reachable, at a time
 * the garbage collector chooses; close it to have it back at once.
 */
public final class StereoCamera implements AutoCloseable {
    /** The build variant's size; reading it also loads the native library. */
    private static final int DEFAULT_ROWS = brimlet.ROWS;
    private static final int DEFAULT_COLS = brimlet.COLS;

    private static final Cleaner CLEANER = Cleaner.create();

    /**
     * The native session and the lock every call takes. It is also the
     * cleaning action, so it must never refer to the StereoCamera.
     */
    private static final class Session implements Runnable {
        private long handle;

        Session(long handle) {
            this.handle = handle;
        }

        /** Closes the native session once; returns its failure, if any. */
        synchronized StereoCameraException release() {
            long open = handle;
            if (open == 0) {
                return null;
            }
            handle = 0;
            try {
                nativeClose(open);
                return null;
            } catch (StereoCameraException e) {
                return e;
            }
        }

        /** The cleaner's action for a camera nobody closed; a failure has no one to go to. */
        @Override
        public void run() {
            release();
        }
    }

    private final Session session;
    private final Cleaner.Cleanable cleanable;
    private final int rows;
    private final int cols;
    private long timestampMicros = -1;

    private StereoCamera(long handle, int rows, int cols) {
        this.session = new Session(handle);
        this.cleanable = CLEANER.register(this, session);
        this.rows = rows;
        this.cols = cols;
    }

    /**
     * Opens the camera with the build variant's rectified size,
     * {@link brimlet#ROWS} x {@link brimlet#COLS}.
     *
     * @return the open camera; close it when done
     * @throws StereoCameraException when a bring-up step fails; what was
     *     already acquired is released again
     * @throws IllegalStateException when another {@code StereoCamera} is open
     *     in this process (the camera is held)
     */
    public static StereoCamera open() {
        return open(DEFAULT_ROWS, DEFAULT_COLS);
    }

    /**
     * Opens the camera with a rectified size of {@code rows} x {@code cols}.
     *
     * @param rows rows of every plane, from 1 up to the camera's streaming
     *     height (960 for model 12)
     * @param cols columns of every plane, from 1 up to the camera's streaming
     *     width (1280 for model 12)
     * @return the open camera; close it when done
     * @throws IllegalArgumentException when the size is below 1 x 1 or larger
     *     than the camera streams
     * @throws StereoCameraException when a bring-up step fails; what was
     *     already acquired is released again
     * @throws IllegalStateException when another {@code StereoCamera} is open
     *     in this process (the camera is held)
     */
    public static StereoCamera open(int rows, int cols) {
        return new StereoCamera(nativeOpen(rows, cols), rows, cols);
    }

    /**
     * Rows of every plane this camera delivers.
     *
     * @return the rows given when it was opened
     */
    public int rows() {
        return rows;
    }

    /**
     * Columns of every plane this camera delivers.
     *
     * @return the columns given when it was opened
     */
    public int cols() {
        return cols;
    }

    /**
     * Grabs one fresh frame into a new array.
     *
     * @param mode 1 for red, green and blue planes; any other value for hue,
     *     saturation and value planes
     * @return {@code 3 * rows() * cols()} ints, laid out and valued as
     *     {@link brimlet#cppGrabImage} returns them for the same frame
     * @throws StereoCameraException when a grab step fails; the camera can
     *     then only be closed
     * @throws IllegalStateException when the camera is closed, or failed
     *     before and was not closed since
     */
    public int[] grab(int mode) {
        synchronized (session) {
            checkOpen();
            int[] planes = new int[3 * rows * cols];
            grabInto(planes, mode);
            return planes;
        }
    }

    /**
     * Grabs one fresh frame into the caller's array, allocating nothing.
     *
     * @param planes an array of exactly {@code 3 * rows() * cols()} ints; all
     *     of it is overwritten, as {@link #grab} would fill it
     * @param mode 1 for red, green and blue planes; any other value for hue,
     *     saturation and value planes
     * @throws NullPointerException when {@code planes} is null
     * @throws IllegalArgumentException when {@code planes} has another length
     * @throws StereoCameraException when a grab step fails; the camera can
     *     then only be closed
     * @throws IllegalStateException when the camera is closed, or failed
     *     before and was not closed since
     */
    public void grabInto(int[] planes, int mode) {
        if (planes == null) {
            throw new NullPointerException("StereoCamera.grabInto: planes is null");
        }
        synchronized (session) {
            checkOpen();
            if (planes.length != 3 * rows * cols) {
                throw new IllegalArgumentException("StereoCamera.grabInto: the array holds " + planes.length
                    + " ints, but 3 x " + rows + " x " + cols + " = " + 3 * rows * cols + " are needed");
            }
            timestampMicros = nativeGrabInto(session.handle, planes, mode);
        }
    }

    /**
     * The camera's time stamp of the last frame grabbed, in microseconds.
     * Frames follow each other by one frame period of the camera.
     *
     * @return the time stamp, or -1 before the first successful grab
     * @throws IllegalStateException when the camera is closed
     */
    public long timestampMicros() {
        synchronized (session) {
            checkOpen();
            return timestampMicros;
        }
    }

    /**
     * Stops streaming and releases the camera and both library contexts, so
     * that the camera can be opened again. Closing a closed camera does
     * nothing.
     *
     * @throws StereoCameraException when stopping or a release step fails;
     *     everything is released all the same and the camera counts as closed
     */
    @Override
    public void close() {
        StereoCameraException failure = session.release();
        cleanable.clean();
        if (failure != null) {
            throw failure;
        }
    }

    private void checkOpen() {
        if (session.handle == 0) {
            throw new IllegalStateException("StereoCamera: the camera is closed");
        }
    }

    private static native long nativeOpen(int rows, int cols);

    private static native long nativeGrabInto(long handle, int[] planes, int mode);

    private static native void nativeClose(long handle);
}
