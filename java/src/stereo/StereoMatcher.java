package stereo;

import java.lang.ref.Cleaner;

/**
 * Dense disparity of the left view of a rectified stereo pair, computed by
 * the library: census costs, semi-global aggregation, a left-right check,
 * sub-pixel refinement and filling of occluded pixels from the background
 * side.
 *
 * <p>A matcher is made for one image size and search range and keeps all of
 * its buffers for its lifetime, so {@link #match} allocates nothing. Calls on
 * one matcher from several threads take turns; {@link #close} waits for a
 * match in progress. A matcher that is never closed is closed once it is no
 * longer reachable.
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

    private static final Cleaner CLEANER = Cleaner.create();

    /**
     * The native matcher and the lock every call takes. It is also the
     * cleaning action, so it must never refer to the StereoMatcher.
     */
    private static final class Native implements Runnable {
        private long handle;

        Native(long handle) {
            this.handle = handle;
        }

        @Override
        public synchronized void run() {
            if (handle != 0) {
                nativeClose(handle);
                handle = 0;
            }
        }
    }

    private final Native matcher;
    private final Cleaner.Cleanable cleanable;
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
        this.matcher = new Native(handle);
        this.cleanable = CLEANER.register(this, matcher);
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
            if (matcher.handle == 0) {
                throw new IllegalStateException("StereoMatcher: the matcher is closed");
            }
            nativeMatch(matcher.handle, leftRgb, rightRgb, disparity);
        }
    }

    /**
     * Releases the matcher's buffers; waits for a match in progress. Closing
     * a closed matcher does nothing.
     */
    @Override
    public void close() {
        cleanable.clean();
    }

    private static native long nativeOpen(int rows, int cols, int disparities);

    private static native void nativeMatch(long handle, int[] leftRgb, int[] rightRgb, float[] disparity);

    private static native void nativeClose(long handle);
}
