package stereo;

import java.io.UncheckedIOException;
import java.nio.file.Path;
import java.time.Duration;

/**
 * The stereo camera kept open: frames at the camera's own frame rate, with the
 * same planes {@link brimlet#cppGrabImage} returns, the disparity of each frame
 * when asked for, failures as exceptions.
 *
 * <p>{@link #open()} brings the camera up once (context, bus 0, calibration,
 * stereo context, camera check, streaming, rectified size, rectified
 * geometry); each {@link #grab} or {@link #grabInto} then grabs, rectifies and
 * converts one fresh frame; {@link #close()} stops streaming and releases
 * everything. Buffers are allocated once, when the camera is opened (the
 * disparity matcher's at the first grab with disparity), so
 * {@link #grabInto} allocates nothing per frame.
 *
 * <pre>{@code
 * try (StereoCamera camera = StereoCamera.open()) {
 *     int[] planes = new int[3 * camera.rows() * camera.cols()];
 *     float[] disparity = new float[camera.rows() * camera.cols()];
 *     while (running) {
 *         camera.grabInto(planes, 0, disparity);   // hue, saturation, value and disparity
 *         float d = disparity[centre];
 *         double metres = camera.focalLengthPixels() * camera.baselineMetres() / d;  // NaN: no match
 *     }
 * }
 * }</pre>
 *
 * <p>{@link #grabInto(int[], int, float[], byte[])} also gives each
 * disparity's confidence: 0 where it was filled in from around (or is NaN),
 * 1 to 100 where it was measured.
 *
 * <p>A failing camera or stereo step throws {@link StereoCameraException};
 * nothing is printed and the process goes on. A failure in {@code open}
 * releases what was already acquired; after a failed grab the camera can only
 * be closed, and then opened again. A grab that gets no frame within its
 * timeout ({@link #setGrabTimeout}) throws {@link StereoCameraException} too,
 * but the camera stays usable: a later grab may get a frame.
 *
 * <p>One camera: while a {@code StereoCamera} is open, a second {@code open}
 * and {@link brimlet#cppGrabImage} throw {@link IllegalStateException} at once.
 * Calls on one {@code StereoCamera} from several threads take turns, except
 * {@link #close()}, which ends a grab waiting in another thread at once. A
 * camera that is never closed is closed once it is no longer reachable, at a
 * time the garbage collector chooses; close it to have it back at once.
 *
 * <p>{@link #startRecording(Path)} records every frame grabbed to an MCAP
 * file ({@link StereoRecording}); {@link #openRecording(Path)} gives a
 * {@code StereoCamera} that plays such a file (or a ROS 2 stereo driver's)
 * through this same interface, at the recorded pace or as fast as it is
 * asked, with the disparity the live camera gave, bit for bit.
 */
public final class StereoCamera implements AutoCloseable {
    /** The build variant's size; reading it also loads the native library. */
    private static final int DEFAULT_ROWS = brimlet.ROWS;
    private static final int DEFAULT_COLS = brimlet.COLS;

    /** The label of the exception a grab past the last frame of a recording throws. */
    static final String END_OF_RECORDING = "end of recording";
    /** The labels of a recording's failures, as the native side gives them. */
    private static final String PLAYBACK_OPEN_LABEL = "openRecording()";
    private static final String PLAYBACK_READ_LABEL = "readRecordedFrame()";

    /** What the native grab returns instead of a time stamp when no frame came. */
    private static final long NO_FRAME_IN_SLICE = -1;
    private static final long GRAB_CANCELLED = -2;

    /**
     * A grab waits in slices of at most this long, so that an interrupt or a
     * close is seen within one slice even where the camera cannot be woken.
     */
    private static final long SLICE_MILLIS = 100;

    /** The shortest default timeout, and the default until the frame period is known. */
    private static final long MIN_DEFAULT_TIMEOUT_MILLIS = 1000;
    private static final long FIRST_FRAMES_TIMEOUT_MILLIS = 5000;
    /**
     * The longest wait counted: about 146 years, whose deadline in nanoseconds
     * cannot overflow. A longer timeout waits this long, that is, for ever.
     */
    private static final long LONGEST_TIMEOUT_MILLIS = Long.MAX_VALUE / 2_000_000L;
    /** Frame periods the default timeout allows. */
    private static final int DEFAULT_TIMEOUT_PERIODS = 5;

    /**
     * What ends a grab waiting on another thread, and releases the session.
     * The cleaner holds it as the release, so it must never refer to the
     * StereoCamera.
     */
    private static final class Waker implements NativeHandle.Release {
        /** Set by the first close, read by grabs between their waits. */
        private volatile boolean closing;

        /**
         * The handle a cancel may use, guarded by its own lock so that a close
         * on another thread can wake a grab without waiting for it, and is
         * never made on a released handle.
         */
        private final Object cancelLock = new Object();
        private long cancellable;
        /** A recording being played: no camera to wake, another release. */
        private final boolean playback;

        Waker(long handle, boolean playback) {
            this.cancellable = handle;
            this.playback = playback;
        }

        /** Ends a grab waiting on another thread; later grabs end at once. */
        void cancel() {
            closing = true;
            synchronized (cancelLock) {
                if (cancellable != 0 && !playback) {
                    nativeCancel(cancellable);
                }
            }
        }

        /**
         * Closes the native session, once, holding the session's lock; a
         * failure reaches {@link StereoCamera#close} (the cleaner's has no
         * one to go to).
         */
        @Override
        public void release(long handle) {
            synchronized (cancelLock) {
                cancellable = 0;
            }
            if (playback) {
                nativeClosePlayback(handle);
            } else {
                nativeClose(handle);
            }
        }
    }

    /**
     * The native session and the lock every call takes. Its native memory is
     * not counted: one camera at most is open, so dropped cameras cannot pile
     * up.
     */
    private final NativeHandle session;
    private final Waker waker;
    private final int rows;
    private final int cols;
    private final StereoGeometry geometry;
    private long timestampMicros = -1;
    /** The time stamp before the last one, for the frame period; -1 until known. */
    private long previousTimestampMicros = -1;
    /** Null: the default, which follows the frame period. */
    private Duration grabTimeout;
    /** The running recording of a live camera, or null. */
    private StereoRecording recording;

    /** The file a camera plays, or null for the live camera. */
    private final Path playedFile;
    private final long frameCount;
    /** The frame the next grab of a recording gives. */
    private long nextFrame;
    private boolean paced = true;
    /** The stamp and the System.nanoTime at which paced playback started; -1: not started. */
    private long paceStartStamp = -1;
    private long paceStartNanos;

    private StereoCamera(long handle, int rows, int cols, StereoGeometry geometry, Path playedFile,
            long frameCount) {
        this.waker = new Waker(handle, playedFile != null);
        this.session = new NativeHandle(this, handle, 0, waker);
        this.rows = rows;
        this.cols = cols;
        this.geometry = geometry;
        this.playedFile = playedFile;
        this.frameCount = frameCount;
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
        // focal length, baseline, disparities, principal row, principal column
        double[] description = new double[5];
        long handle = nativeOpen(rows, cols, description);
        StereoGeometry geometry;
        try {
            // The native side checked the values; StereoGeometry checks them again.
            geometry = StereoGeometry.of(rows, cols, (int) description[2], description[0], description[3],
                    description[4], description[1]);
        } catch (RuntimeException refused) {
            // Not left holding the camera until a collection finds it.
            try {
                nativeClose(handle);
            } catch (StereoCameraException failure) {
                refused.addSuppressed(failure);
            }
            throw refused;
        }
        return new StereoCamera(handle, rows, cols, geometry, null, -1);
    }

    /**
     * Opens a recording as a camera that plays it: the file a
     * {@link StereoRecording} made, or an MCAP file of another recorder with
     * one pair of rectified image channels named as ROS stereo names them
     * ({@code .../left/image_rect...} and {@code .../right/image_rect...},
     * {@code rgb8}, {@code bgr8} or {@code mono8}) and their
     * {@code camera_info}. No camera is opened.
     *
     * <p>{@link #rows()}, {@link #cols()}, {@link #disparities()} and
     * {@link #geometry()} are those recorded. Each grab gives the next
     * frame: its planes computed from the recorded views as the live camera
     * computes them, its disparity and confidence found by the same matcher,
     * bit for bit as the live camera gave them; {@link #timestampMicros()}
     * gives the recorded stamp. Frames come at the recorded pace
     * ({@link #setPaced}). Past the last frame a grab throws
     * {@link StereoCameraException} whose {@link StereoCameraException#label()}
     * is {@code "end of recording"}. A file whose writer was killed plays
     * up to its last whole frame.
     *
     * @param file the MCAP file
     * @return the camera playing it; close it when done
     * @throws StereoCameraException naming the file and what is wrong when it
     *     is not a recording that can be played (empty, cut short, damaged,
     *     another format, no stereo pair)
     * @throws java.io.UncheckedIOException when there is no such file
     */
    public static StereoCamera openRecording(Path file) {
        return openRecording(file, null, null);
    }

    /**
     * Opens a recording as {@link #openRecording(Path)} does, playing the
     * pair of image channels named.
     *
     * @param file the MCAP file
     * @param leftTopic the topic of the left (first) camera's rectified
     *     images, or null with {@code rightTopic} for the pair the ROS naming
     *     shows
     * @param rightTopic the topic of the right camera's
     * @return the camera playing it; close it when done
     * @throws StereoCameraException as {@link #openRecording(Path)}, and when
     *     the file has no such pair of image channels (the text lists the
     *     channels it has)
     * @throws java.io.UncheckedIOException when there is no such file
     * @throws IllegalArgumentException when one topic is null and not the other
     */
    public static StereoCamera openRecording(Path file, String leftTopic, String rightTopic) {
        if (file == null) {
            throw new NullPointerException("StereoCamera.openRecording: file is null");
        }
        if ((leftTopic == null) != (rightTopic == null)) {
            throw new IllegalArgumentException("StereoCamera.openRecording: give both topics or neither");
        }
        // focal length, baseline, disparities, principal row, principal column, rows, cols, frames
        double[] description = new double[8];
        long handle = nativeOpenRecording(file.toString(), leftTopic, rightTopic, description);
        int rows = (int) description[5];
        int cols = (int) description[6];
        StereoGeometry geometry;
        try {
            geometry = StereoGeometry.of(rows, cols, (int) description[2], description[0], description[3],
                description[4], description[1]);
        } catch (IllegalArgumentException refused) {
            nativeClosePlayback(handle);
            throw new StereoCameraException(PLAYBACK_OPEN_LABEL, PLAYBACK_OPEN_LABEL + " reported " + file
                + ": the recorded geometry cannot be used: " + refused.getMessage() + ".");
        }
        return new StereoCamera(handle, rows, cols, geometry, file, (long) description[7]);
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
     * The search range of grabs with disparity: disparities from 0 up to
     * {@code disparities() - 1} pixels are found, nearer subjects are not.
     *
     * @return a fifth of {@link #cols()} rounded up to a multiple of 16, at
     *     least 16 (64 at 320 columns)
     */
    public int disparities() {
        return geometry.disparities();
    }

    /**
     * The focal length of the rectified images in pixels, at the size the
     * camera was opened with.
     *
     * @return the focal length, for depth = focal length x baseline / disparity
     */
    public double focalLengthPixels() {
        return geometry.focalLengthPixels();
    }

    /**
     * The distance between the two cameras whose images give the disparity.
     *
     * @return the baseline in metres; depth in metres is
     *     {@code focalLengthPixels() * baselineMetres() / disparity}
     */
    public double baselineMetres() {
        return geometry.baselineMetres();
    }

    /**
     * The rectified geometry at the size the camera was opened with: focal
     * length, principal point and baseline, and what turns a disparity into
     * 3-D points ({@link StereoGeometry#pointsInto}) in the camera frame of
     * the rectified left camera (x right, y down, z forward, metres).
     *
     * @return the geometry, the same for the camera's whole life
     */
    public StereoGeometry geometry() {
        return geometry;
    }

    /**
     * How long a grab waits for a frame before it throws. By default, five
     * frame periods of the camera (as its time stamps show them) but never
     * less than one second, and five seconds until two frames have been
     * grabbed.
     *
     * @param timeout the longest wait for one frame; positive. A timeout too
     *     long to count ({@code Duration.ofMillis(Long.MAX_VALUE)}, anything
     *     over a century) waits indefinitely, until a frame comes, the camera
     *     is closed or the grabbing thread interrupted
     * @throws NullPointerException when {@code timeout} is null
     * @throws IllegalArgumentException when {@code timeout} is zero or negative
     */
    public void setGrabTimeout(Duration timeout) {
        if (timeout == null) {
            throw new NullPointerException("StereoCamera.setGrabTimeout: timeout is null");
        }
        if (timeout.isZero() || timeout.isNegative()) {
            throw new IllegalArgumentException("StereoCamera.setGrabTimeout: the timeout must be positive, not "
                + timeout);
        }
        synchronized (session) {
            grabTimeout = timeout;
        }
    }

    /**
     * Grabs one fresh frame into a new array.
     *
     * @param mode 1 for red, green and blue planes; any other value for hue,
     *     saturation and value planes
     * @return {@code 3 * rows() * cols()} ints, laid out and valued as
     *     {@link brimlet#cppGrabImage} returns them for the same frame
     * @throws StereoCameraException when a grab step fails (the camera can
     *     then only be closed), or when no frame came within the grab timeout
     *     or the camera was closed or the thread interrupted while it waited
     * @throws IllegalStateException when the camera is closed, or failed
     *     before and was not closed since
     */
    public int[] grab(int mode) {
        synchronized (session) {
            checkOpen();
            int[] planes = new int[3 * rows * cols];
            grabFrame(planes, mode, null, null);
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
     * @throws StereoCameraException as {@link #grab} does
     * @throws IllegalStateException when the camera is closed, or failed
     *     before and was not closed since
     */
    public void grabInto(int[] planes, int mode) {
        if (planes == null) {
            throw new NullPointerException("StereoCamera.grabInto: planes is null");
        }
        grabFrame(planes, mode, null, null);
    }

    /**
     * Grabs one fresh frame into the caller's arrays with the disparity of the
     * same frame, allocating nothing (the disparity matcher's buffers are made
     * once, at the first such grab).
     *
     * <p>{@code disparity[y * cols() + x]} is the disparity of the pixel at row
     * y and column x of the planes, in pixels: its column in the first camera's
     * rectified image minus the column of the same point in the second
     * camera's, from 0 to {@code disparities() - 1} with sub-pixel precision,
     * or {@link Float#NaN} where no reliable match was found. Depth in metres
     * is {@code focalLengthPixels() * baselineMetres() / disparity}.
     *
     * @param planes an array of exactly {@code 3 * rows() * cols()} ints, as
     *     {@link #grabInto(int[], int)} fills it
     * @param mode 1 for red, green and blue planes; any other value for hue,
     *     saturation and value planes
     * @param disparity an array of exactly {@code rows() * cols()} floats, or
     *     null for no disparity
     * @throws NullPointerException when {@code planes} is null
     * @throws IllegalArgumentException when an array has another length
     * @throws StereoCameraException as {@link #grab} does
     * @throws IllegalStateException when the camera is closed, or failed
     *     before and was not closed since
     */
    public void grabInto(int[] planes, int mode, float[] disparity) {
        grabFrame(planes, mode, disparity, null);
    }

    /**
     * Grabs one fresh frame into the caller's arrays with the disparity of the
     * same frame and how far each disparity can be trusted, allocating nothing.
     *
     * <p>{@code disparity} is filled as {@link #grabInto(int[], int, float[])}
     * fills it, the same bit for bit. {@code confidence[y * cols() + x]} is 0
     * where the disparity of the pixel at row y and column x was not measured:
     * filled in from the surface around it, or {@link Float#NaN}. Elsewhere it
     * is 1 to 100, higher for a more reliable match, as
     * {@link StereoMatcher#match(int[], int[], float[], byte[])} describes.
     *
     * @param planes an array of exactly {@code 3 * rows() * cols()} ints, as
     *     {@link #grabInto(int[], int)} fills it
     * @param mode 1 for red, green and blue planes; any other value for hue,
     *     saturation and value planes
     * @param disparity an array of exactly {@code rows() * cols()} floats
     * @param confidence an array of exactly {@code rows() * cols()} bytes,
     *     each set to 0 to 100
     * @throws NullPointerException when an array is null (nothing is written)
     * @throws IllegalArgumentException when an array has another length
     *     (nothing is grabbed or written)
     * @throws StereoCameraException as {@link #grab} does
     * @throws IllegalStateException when the camera is closed, or failed
     *     before and was not closed since
     */
    public void grabInto(int[] planes, int mode, float[] disparity, byte[] confidence) {
        if (disparity == null) {
            throw new NullPointerException("StereoCamera.grabInto: disparity is null");
        }
        if (confidence == null) {
            throw new NullPointerException("StereoCamera.grabInto: confidence is null");
        }
        grabFrame(planes, mode, disparity, confidence);
    }

    /**
     * Writes the second (right) camera's rectified view of the frame the last
     * grab returned, when that grab had a disparity, into the caller's array,
     * in the layout {@link #grabInto(int[], int)} uses, allocating nothing.
     * Its pixel at row y, column x + d shows what the first camera's pixel at
     * row y, column x shows, d being that pixel's disparity: together with
     * {@link #grabInto(int[], int, float[])}'s planes it is the rectified
     * pair the disparity was found on, for recording or matching again.
     *
     * @param planes an array of exactly {@code 3 * rows() * cols()} ints
     * @param mode 1 for red, green and blue planes; any other value for hue,
     *     saturation and value planes
     * @throws NullPointerException when {@code planes} is null
     * @throws IllegalArgumentException when it has another length
     * @throws IllegalStateException when the camera is closed, or the last
     *     grab had no disparity (or there was none, or it failed)
     */
    public void rightViewInto(int[] planes, int mode) {
        if (planes == null) {
            throw new NullPointerException("StereoCamera.rightViewInto: planes is null");
        }
        synchronized (session) {
            checkOpen();
            if (planes.length != 3 * rows * cols) {
                throw new IllegalArgumentException("StereoCamera.rightViewInto: the array holds " + planes.length
                    + " ints, but 3 x " + rows + " x " + cols + " = " + 3 * rows * cols + " are needed");
            }
            if (playedFile != null) {
                nativePlaybackRightViewInto(session.get(), planes, mode);
            } else {
                nativeRightViewInto(session.get(), planes, mode);
            }
        }
    }

    /** A grab with disparity when it is not null, and confidence when that is not null too. */
    private void grabFrame(int[] planes, int mode, float[] disparity, byte[] confidence) {
        if (planes == null) {
            throw new NullPointerException("StereoCamera.grabInto: planes is null");
        }
        synchronized (session) {
            checkOpen();
            if (planes.length != 3 * rows * cols) {
                throw new IllegalArgumentException("StereoCamera.grabInto: the array holds " + planes.length
                    + " ints, but 3 x " + rows + " x " + cols + " = " + 3 * rows * cols + " are needed");
            }
            if (disparity != null && disparity.length != rows * cols) {
                throw new IllegalArgumentException("StereoCamera.grabInto: the disparity array holds "
                    + disparity.length + " floats, but " + rows + " x " + cols + " = " + rows * cols
                    + " are needed");
            }
            if (confidence != null && confidence.length != rows * cols) {
                throw new IllegalArgumentException("StereoCamera.grabInto: the confidence array holds "
                    + confidence.length + " bytes, but " + rows + " x " + cols + " = " + rows * cols
                    + " are needed");
            }
            if (playedFile != null) {
                playFrame(planes, mode, disparity, confidence);
                return;
            }
            long timeoutMillis = timeoutMillis();
            long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
            while (true) {
                if (waker.closing) {
                    throw noFrame(true, "The camera was closed while the grab waited");
                }
                long remaining = Math.max(0, (deadline - System.nanoTime()) / 1_000_000L);
                long stamp = nativeGrabInto(session.get(), planes, mode, disparity, confidence,
                    (int) Math.min(SLICE_MILLIS, remaining));
                if (stamp >= 0) {
                    previousTimestampMicros = timestampMicros;
                    timestampMicros = stamp;
                    return;
                }
                if (stamp == GRAB_CANCELLED || waker.closing) {
                    throw noFrame(true, "The camera was closed while the grab waited");
                }
                if (Thread.currentThread().isInterrupted()) {
                    throw noFrame(true, "The grabbing thread was interrupted");
                }
                if (System.nanoTime() - deadline >= 0) {
                    throw noFrame(false, "No frame came within " + timeoutMillis + " ms");
                }
            }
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
     * that the camera can be opened again. A grab waiting for a frame in
     * another thread ends at once and throws {@link StereoCameraException}.
     * Closing a closed camera does nothing.
     *
     * @throws StereoCameraException when stopping or a release step fails;
     *     everything is released all the same and the camera counts as closed
     */
    @Override
    public void close() {
        waker.cancel();
        UncheckedIOException recordingFailure = null;
        synchronized (session) {
            if (recording != null) {
                try {
                    stopRecording(recording);
                } catch (UncheckedIOException failed) {
                    recordingFailure = failed;
                }
            }
        }
        try {
            session.close();
        } catch (RuntimeException failed) {
            if (recordingFailure != null) {
                failed.addSuppressed(recordingFailure);
            }
            throw failed;
        }
        if (recordingFailure != null) {
            throw recordingFailure;
        }
    }

    /**
     * Records every frame grabbed from now on to a new MCAP file, as
     * {@link StereoRecording} describes. An existing file is never replaced
     * and a symbolic link never followed.
     *
     * @param file the file to create
     * @return the running recording; close it (or the camera) to finish the file
     * @throws java.io.UncheckedIOException naming the file when it exists or
     *     cannot be created
     * @throws IllegalStateException when this camera is already recording,
     *     is closed or failed, or plays a recording
     */
    public StereoRecording startRecording(Path file) {
        return startRecording(file, false);
    }

    /**
     * Records every frame grabbed from now on to an MCAP file, as
     * {@link #startRecording(Path)} does.
     *
     * @param file the file to create
     * @param replace true to replace a file that exists (a symbolic link is
     *     refused all the same)
     * @return the running recording; close it (or the camera) to finish the file
     * @throws java.io.UncheckedIOException naming the file when it exists
     *     (and {@code replace} is false) or cannot be created
     * @throws IllegalStateException when this camera is already recording,
     *     is closed or failed, or plays a recording
     */
    public StereoRecording startRecording(Path file, boolean replace) {
        if (file == null) {
            throw new NullPointerException("StereoCamera.startRecording: file is null");
        }
        synchronized (session) {
            checkOpen();
            if (playedFile != null) {
                throw new IllegalStateException("StereoCamera.startRecording: a recording being played is not "
                    + "recorded again");
            }
            if (recording != null) {
                throw new IllegalStateException("StereoCamera.startRecording: the camera is already recording to "
                    + recording.file() + "; close that StereoRecording first");
            }
            double[] description = {geometry.focalLengthPixels(), geometry.baselineMetres(),
                geometry.disparities(), geometry.principalRow(), geometry.principalCol()};
            nativeStartRecording(session.get(), file.toString(), replace, description, BrimletBuild.variant(),
                BrimletBuild.version());
            recording = new StereoRecording(this, file);
            return recording;
        }
    }

    /** A count of a recording: read now while it runs, the last one read once it is closed. */
    long recordingCount(StereoRecording of, int which) {
        synchronized (session) {
            if (!of.closed && session.get() != 0) {
                nativeRecordingCounts(session.get(), of.counts);
            }
            return of.counts[which];
        }
    }

    /** Ends a recording of this camera, once; its failure not yet thrown is thrown. */
    void stopRecording(StereoRecording of) {
        synchronized (session) {
            if (of.closed) {
                return;
            }
            of.closed = true;
            if (recording == of) {
                recording = null;
            }
            if (session.get() != 0) {
                nativeStopRecording(session.get(), of.counts);
            }
        }
    }

    /**
     * Whether a recording being played gives its frames at the recorded pace
     * (the default): frame k is not given before its stamp's distance from
     * the first frame played (since the open, a {@link #seek} or this call)
     * has passed. Unpaced, frames come as fast as they are asked for.
     *
     * @param paced true for the recorded pace
     * @throws IllegalStateException when this camera plays no recording
     */
    public void setPaced(boolean paced) {
        synchronized (session) {
            checkPlayback("setPaced");
            this.paced = paced;
            paceStartStamp = -1;
        }
    }

    /**
     * The frames of a recording being played.
     *
     * @return the frame count
     * @throws IllegalStateException when this camera plays no recording
     */
    public long frameCount() {
        synchronized (session) {
            checkPlayback("frameCount");
            return frameCount;
        }
    }

    /**
     * The index of the frame the next grab of a recording gives: 0 after
     * opening it, {@link #frameCount()} once every frame was played.
     *
     * @return the index of the next frame
     * @throws IllegalStateException when this camera plays no recording
     */
    public long frameIndex() {
        synchronized (session) {
            checkPlayback("frameIndex");
            return nextFrame;
        }
    }

    /**
     * Makes the next grab of a recording give frame {@code frame} (found
     * through the recording's index); the pace starts again from it.
     *
     * @param frame from 0 up to {@link #frameCount()} (which ends the next grab)
     * @throws IllegalArgumentException when {@code frame} is out of that range
     * @throws IllegalStateException when this camera plays no recording, or is closed
     */
    public void seek(long frame) {
        synchronized (session) {
            checkPlayback("seek");
            checkOpen();
            if (frame < 0 || frame > frameCount) {
                throw new IllegalArgumentException("StereoCamera.seek: frame " + frame + " is not from 0 to "
                    + frameCount);
            }
            nextFrame = frame;
            paceStartStamp = -1;
        }
    }

    /** One frame of the recording being played, at its pace unless unpaced. */
    private void playFrame(int[] planes, int mode, float[] disparity, byte[] confidence) {
        long stamp = nativePlaybackStamp(session.get(), nextFrame);
        if (stamp < 0) {
            throw new StereoCameraException(END_OF_RECORDING, END_OF_RECORDING + ": all " + frameCount
                + " frames of " + playedFile + " have been played");
        }
        if (paced) {
            waitForPace(stamp);
        }
        long played = nativePlaybackGrabInto(session.get(), nextFrame, planes, mode, disparity, confidence);
        nextFrame++;
        previousTimestampMicros = timestampMicros;
        timestampMicros = played;
    }

    /** Waits until frame of stamp {@code stamp} is due, in slices that see a close or an interrupt. */
    private void waitForPace(long stamp) {
        long now = System.nanoTime();
        if (paceStartStamp < 0 || stamp < paceStartStamp) {
            paceStartStamp = stamp;
            paceStartNanos = now;
            return;
        }
        long due = paceStartNanos + (stamp - paceStartStamp) * 1000L;
        while (due - now > 0) {
            if (waker.closing) {
                throw new StereoCameraException(PLAYBACK_READ_LABEL, PLAYBACK_READ_LABEL
                    + " reported a cancelled wait. The camera was closed while the grab waited.");
            }
            try {
                Thread.sleep(Math.min(SLICE_MILLIS, (due - now + 999_999) / 1_000_000L));
            } catch (InterruptedException interrupted) {
                Thread.currentThread().interrupt();
                throw new StereoCameraException(PLAYBACK_READ_LABEL, PLAYBACK_READ_LABEL
                    + " reported a cancelled wait. The grabbing thread was interrupted.");
            }
            now = System.nanoTime();
        }
    }

    /** The recording's channels, a line each: topic, schema, encoding, messages ("-": not counted), by tabs. */
    String recordedChannels() {
        synchronized (session) {
            checkPlayback("recordedChannels");
            checkOpen();
            return nativePlaybackChannels(session.get());
        }
    }

    /** The recorded stamp of frame {@code index} in microseconds, -1 past the last. */
    long recordedStampMicros(long index) {
        synchronized (session) {
            checkPlayback("recordedStampMicros");
            checkOpen();
            return nativePlaybackStamp(session.get(), index);
        }
    }

    private void checkPlayback(String method) {
        if (playedFile == null) {
            throw new IllegalStateException("StereoCamera." + method + ": this camera plays no recording");
        }
    }

    private long timeoutMillis() {
        if (grabTimeout != null) {
            try {
                return Math.min(Math.max(1, grabTimeout.toMillis()), LONGEST_TIMEOUT_MILLIS);
            } catch (ArithmeticException tooLong) {
                return LONGEST_TIMEOUT_MILLIS;
            }
        }
        if (previousTimestampMicros < 0 || timestampMicros <= previousTimestampMicros) {
            return FIRST_FRAMES_TIMEOUT_MILLIS;
        }
        long periodMillis = (timestampMicros - previousTimestampMicros + 999) / 1000;
        return Math.max(MIN_DEFAULT_TIMEOUT_MILLIS, DEFAULT_TIMEOUT_PERIODS * periodMillis);
    }

    /**
     * The exception of a grab that got no frame: the grab step's label and the
     * camera library's text for a timeout (or a cancelled wait), then why, as
     * a sentence without its full stop.
     */
    private static StereoCameraException noFrame(boolean cancelled, String why) {
        String label = nativeGrabStepLabel();
        return new StereoCameraException(label,
            label + " reported " + nativeNoFrameText(cancelled) + ". " + why + ".");
    }

    private void checkOpen() {
        if (session.get() == 0) {
            throw new IllegalStateException("StereoCamera: the camera is closed");
        }
    }

    private static native long nativeOpen(int rows, int cols, double[] description);

    private static native long nativeGrabInto(long handle, int[] planes, int mode, float[] disparity,
        byte[] confidence, int sliceMillis);

    private static native void nativeRightViewInto(long handle, int[] planes, int mode);

    private static native void nativeCancel(long handle);

    private static native String nativeGrabStepLabel();

    private static native String nativeNoFrameText(boolean cancelled);

    private static native void nativeClose(long handle);

    private static native void nativeStartRecording(long handle, String path, boolean replace, double[] description,
        String variant, String version);

    private static native void nativeRecordingCounts(long handle, long[] counts);

    private static native void nativeStopRecording(long handle, long[] counts);

    private static native long nativeOpenRecording(String path, String leftTopic, String rightTopic,
        double[] description);

    private static native long nativePlaybackStamp(long handle, long index);

    private static native long nativePlaybackGrabInto(long handle, long index, int[] planes, int mode,
        float[] disparity, byte[] confidence);

    private static native void nativePlaybackRightViewInto(long handle, int[] planes, int mode);

    private static native void nativeClosePlayback(long handle);

    private static native String nativePlaybackChannels(long handle);
}
