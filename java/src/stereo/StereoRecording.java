package stereo;

import java.nio.file.Path;
import java.time.Duration;

/**
 * A recording of the frames a {@link StereoCamera} grabs, made by
 * {@link StereoCamera#startRecording(Path)}: from then on every frame grabbed
 * through that camera ({@code grab} and every {@code grabInto}) is added to
 * one MCAP file in the ROS 2 conventions, which ROS 2 tools and Foxglove
 * open and {@link StereoCamera#openRecording(Path)} plays back.
 *
 * <p>Each frame keeps both rectified views as 8-bit RGB (the left as grabbed,
 * the right as {@link StereoCamera#rightViewInto} gives it), the frame's
 * time stamp and number, and the camera's geometry. Compression and writing
 * run on a thread of the recording behind a small queue of buffers made
 * when it starts: a grab copies its frame and returns. When the disk falls
 * behind and the queue is full, the grab waits for room rather than drop the
 * frame, and the wait is counted ({@link #stalls()}).
 *
 * <p>A write that fails (a full disk, a removed folder) ends the recording;
 * the next grab, or {@link #close()}, throws it as
 * {@link java.io.UncheckedIOException} naming the file, once. The frames
 * written until then stay readable.
 *
 * <pre>{@code
 * try (StereoCamera camera = StereoCamera.open();
 *      StereoRecording recording = camera.startRecording(Path.of("run.mcap"))) {
 *     int[] planes = new int[3 * camera.rows() * camera.cols()];
 *     for (int i = 0; i < 300; i++) {
 *         camera.grabInto(planes, 1);   // recorded as well
 *     }
 * }
 * }</pre>
 *
 * <p>Calls take turns with the camera's: a count asked for while a grab
 * waits in another thread is given once that grab returns.
 */
public final class StereoRecording implements AutoCloseable {
    /** Indexes of what the native side reports. */
    static final int FRAMES = 0;
    static final int BYTES = 1;
    static final int STALLS = 2;
    static final int STALL_NANOS = 3;
    static final int COUNTS = 4;

    private final StereoCamera camera;
    private final Path file;
    /** The last counts read; final once closed. Guarded by the camera's lock. */
    final long[] counts = new long[COUNTS];
    /** Guarded by the camera's lock. */
    boolean closed;

    StereoRecording(StereoCamera camera, Path file) {
        this.camera = camera;
        this.file = file;
    }

    /**
     * The file this recording writes.
     *
     * @return the path given to {@link StereoCamera#startRecording(Path)}
     */
    public Path file() {
        return file;
    }

    /**
     * Frames written to the file so far (frames still queued are not counted).
     *
     * @return the frames written; after {@link #close()}, all of them
     */
    public long frames() {
        return camera.recordingCount(this, FRAMES);
    }

    /**
     * Bytes written to the file so far.
     *
     * @return the file's size as written; after {@link #close()}, its whole size
     */
    public long bytes() {
        return camera.recordingCount(this, BYTES);
    }

    /**
     * Grabs that had to wait for room in the queue because the disk fell
     * behind. 0 while the disk keeps up.
     *
     * @return the count of grabs that waited
     */
    public long stalls() {
        return camera.recordingCount(this, STALLS);
    }

    /**
     * How long the grabs counted by {@link #stalls()} waited in all.
     *
     * @return the total wait
     */
    public Duration stallTime() {
        return Duration.ofNanos(camera.recordingCount(this, STALL_NANOS));
    }

    /**
     * Writes the frames still queued and finishes the file (its index and
     * summary), so that the camera can record again. Closing the camera
     * closes its recording too. Closing a closed recording does nothing.
     *
     * @throws java.io.UncheckedIOException naming the file when a write
     *     failed and no grab has thrown it yet
     */
    @Override
    public void close() {
        camera.stopRecording(this);
    }

    @Override
    public String toString() {
        return "StereoRecording[" + file + "]";
    }
}
