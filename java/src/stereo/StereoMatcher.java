package stereo;

/**
 * Dense disparity of the left view of a rectified stereo pair, computed by
 * the library: census costs, semi-global aggregation, a left-right check,
 * sub-pixel refinement and filling of occluded pixels from the background
 * side.
 *
 * <p>A matcher is made for one image size and search range and keeps all of
 * its buffers for its lifetime, so {@link #match} allocates nothing. Calls on
 * one matcher from several threads take turns; {@link #close} waits for a
 * match in progress.
 *
 * <p><b>Close every matcher</b>, with try-with-resources as below or by
 * calling {@link #close}. Its buffers are native memory, which the garbage
 * collector neither sees nor counts:
 *
 * <table>
 * <caption>Native memory of one matcher</caption>
 * <tr><th>rows x cols, disparities</th><th>bytes</th></tr>
 * <tr><td>120 x 160, 32</td><td>2.5 MB</td></tr>
 * <tr><td>240 x 320, 64</td><td>15 MB</td></tr>
 * <tr><td>480 x 640, 128</td><td>59 MB</td></tr>
 * <tr><td>960 x 1280, 256</td><td>127 MB</td></tr>
 * </table>
 *
 * <p>That is about 65 bytes per pixel, and one byte per pixel and disparity
 * for up to 24 MB of them per thread (the rows are matched in bands: two,
 * more where one band's part would pass that), two where that budget holds
 * them twice (up to 240 x 320 with 64 disparities). A matcher that is dropped without being
 * closed is closed only once the collector finds it unreachable and runs its
 * cleaner, which a Java heap that fills slowly may not do for a long time.
 * So that dropped matchers cannot pile up, a new matcher (or
 * {@link BlobFinder}) that takes the native memory of unclosed matchers and
 * finders 256 MB past what was left after the last such collection asks the
 * collector to find the dropped ones and waits (up to a second) for them to
 * be closed: a pause closed ones never cause. A matcher owns no thread: a match runs on the calling thread and
 * a helper thread the process's matchers share (started at the first match,
 * then parked between matches), each taking its share of every stage; the
 * disparities are the same as on one thread.
 *
 * <pre>{@code
 * try (StereoMatcher matcher = new StereoMatcher(240, 320, 64)) {
 *     float[] disparity = new float[240 * 320];
 *     matcher.match(leftRgb, rightRgb, disparity);
 * }
 * }</pre>
 */
public final class StereoMatcher implements AutoCloseable {
    /** Reading it loads the native library. */
    private static final int LIBRARY_LOADED = brimlet.ROWS;

    /** The native matcher and the lock every call takes. */
    private final NativeHandle matcher;
    private final int rows;
    private final int cols;
    private final int disparities;

    /**
     * Makes a matcher for images of {@code rows} x {@code cols} pixels.
     *
     * @param rows rows of both images, from 1 to 960
     * @param cols columns of both images, from 1 to 1280
     * @param disparities the search range: disparities 0 to
     *     {@code disparities - 1} pixels are considered, from 1 to 256
     * @throws IllegalArgumentException when the size or the range is not
     *     supported
     * @throws OutOfMemoryError when the matcher's buffers cannot be allocated
     */
    public StereoMatcher(int rows, int cols, int disparities) {
        long handle = nativeOpen(rows, cols, disparities);
        this.matcher = new NativeHandle(this, handle, nativeBytes(handle), StereoMatcher::nativeClose);
        this.rows = rows;
        this.cols = cols;
        this.disparities = disparities;
    }

    /**
     * Rows of the images this matcher takes.
     *
     * @return the rows it was made for
     */
    public int rows() {
        return rows;
    }

    /**
     * Columns of the images this matcher takes.
     *
     * @return the columns it was made for
     */
    public int cols() {
        return cols;
    }

    /**
     * The search range.
     *
     * @return the number of disparities considered, 0 to this minus 1
     */
    public int disparities() {
        return disparities;
    }

    /**
     * Computes the disparity of every pixel of the left image.
     *
     * <p>The images are planar RGB in the layout of
     * {@link brimlet#cppGrabImage} mode 1: 3 x rows x cols values, plane 0
     * red, 1 green, 2 blue, pixel (y, x) of plane p at
     * {@code (p * rows + y) * cols + x}. Values are meant to be 0 to 255; a
     * value below 0 counts as 0 and one above 255 as 255.
     *
     * <p>{@code disparity[y * cols + x]} gets the disparity of left pixel
     * (y, x) in pixels, left column minus right column, with a fraction.
     * Pixels without a reliable match of their own (the right camera cannot
     * see them, their match lies left of the right image, or the checks
     * rejected it) take the disparity of the surface around them, the
     * farther one where two meet; {@link Float#NaN} is left only where no
     * pixel of the image matched reliably.
     *
     * <p>Each image is held still (pinned) only while the matcher copies it,
     * a few milliseconds at the largest size, and the result is copied into
     * {@code disparity} at the end: the garbage collector runs freely during
     * the match itself.
     *
     * @param leftRgb the left image, 3 x rows x cols values
     * @param rightRgb the right image, 3 x rows x cols values
     * @param disparity receives rows x cols disparities
     * @throws NullPointerException when an array is null (nothing is written)
     * @throws IllegalArgumentException when an array has the wrong length
     *     (nothing is written)
     * @throws IllegalStateException when the matcher is closed
     */
    public void match(int[] leftRgb, int[] rightRgb, float[] disparity) {
        synchronized (matcher) {
            checkOpen();
            nativeMatch(matcher.get(), leftRgb, rightRgb, disparity, null);
        }
    }

    /**
     * Computes the disparity of every pixel of the left image, as
     * {@link #match(int[], int[], float[])} does, and how far each can be
     * trusted.
     *
     * <p>{@code confidence[y * cols + x]} is 0 where the disparity of left
     * pixel (y, x) was not measured: filled in from the surface around it, or
     * {@link Float#NaN}. Elsewhere it is 1 to 100, higher for a more reliable
     * match. A disparity is measured where the right image's own best
     * match names the same pixel back (within one disparity), where no
     * disparity two or more away costs within 15 % of the best in the
     * aggregated costs, and where a depth edge's colour does not show the
     * pixel to belong to the surface behind. Where either view's 9 x 7
     * window says little about a horizontal shift (flat, or changing only
     * up and down, as along a horizontal edge) its own costs count less and
     * the winner is what the aggregation carried in from around; it counts
     * as measured only where the fill from the measured pixels of its
     * surface agrees within a pixel. Its confidence is 1 + 99 times the
     * product of three shares: the margin of the second best over the best
     * (full from 50 %), the window's evidence of a horizontal shift (a
     * quarter without any, full with plenty), and 1 where the right image
     * names exactly this disparity back (0.8 where it is one off); a sixth
     * of that within a census window of a depth edge. On the test scenes
     * (photographs on planes with exact truth, 16 scenes, 240 x 320 with 64
     * disparities) measured pixels at confidence c or more were more than
     * 2 px off this often: at least 1: 0.50 %, 20: 0.16 %, 40: 0.19 %,
     * 60: 0.18 %, 80: 0.18 %, 95: 0.18 % (at 480 x 640: 0.64, 0.25, 0.12,
     * 0.14, 0.16, 0.18 %). A right camera of another exposure and a fence
     * of thin bars are worse, up to 2 % at 80 on such a scene alone. The
     * disparities are the same, bit for bit, as without a confidence. Like
     * the disparity, the confidence is copied in at the end; nothing is
     * allocated.
     *
     * @param leftRgb the left image, 3 x rows x cols values
     * @param rightRgb the right image, 3 x rows x cols values
     * @param disparity receives rows x cols disparities
     * @param confidence receives rows x cols confidences, 0 to 100
     * @throws NullPointerException when an array is null (nothing is written)
     * @throws IllegalArgumentException when an array has the wrong length
     *     (nothing is written)
     * @throws IllegalStateException when the matcher is closed
     */
    public void match(int[] leftRgb, int[] rightRgb, float[] disparity, byte[] confidence) {
        synchronized (matcher) {
            checkOpen();
            // Null to the native side means no confidence asked for.
            if (confidence == null) {
                throw new NullPointerException("StereoMatcher: confidence is null");
            }
            nativeMatch(matcher.get(), leftRgb, rightRgb, disparity, confidence);
        }
    }

    private void checkOpen() {
        if (matcher.get() == 0) {
            throw new IllegalStateException("StereoMatcher: the matcher is closed");
        }
    }

    /**
     * Releases the matcher's buffers; waits for a match in progress. Closing
     * a closed matcher does nothing.
     */
    @Override
    public void close() {
        matcher.close();
    }

    private static native long nativeOpen(int rows, int cols, int disparities);

    /** A null confidence: none asked for. */
    private static native void nativeMatch(long handle, int[] leftRgb, int[] rightRgb, float[] disparity,
        byte[] confidence);

    private static native long nativeBytes(long handle);

    private static native void nativeClose(long handle);
}
