package stereo;

/**
 * Finds the regions of one colour in planar HSV frames and places each in
 * 3-D: the 8-connected regions of the pixels inside an {@link HsvRange},
 * with their area, bounding box, centre and, given a disparity image and
 * its {@link StereoGeometry}, the point of their centre in metres.
 *
 * <pre>{@code
 * try (StereoCamera camera = StereoCamera.open(); BlobFinder finder = new BlobFinder(rows, cols)) {
 *     Blobs blobs = new Blobs(8);
 *     camera.grabInto(planes, 0, disparity, confidence);        // HSV
 *     finder.find(planes, new HsvRange(340, 20, 1, 100, 255), disparity, confidence, camera.geometry(), blobs);
 * }
 * }</pre>
 *
 * <p>The rules, exactly:
 * <ul>
 * <li>A pixel is in the mask when {@link HsvRange} takes its hue, saturation
 * and value (plane 0, 1 and 2 of {@code hsvPlanes}, pixel {@code (row, col)}
 * of plane {@code p} at {@code (p * rows + row) * cols + col}).</li>
 * <li>Blobs are the 8-connected regions of the mask: pixels that touch by a
 * side or a corner belong together.</li>
 * <li>Regions smaller than the minimum area ({@link #setMinimumArea}, 1 by
 * default) are not reported.</li>
 * <li>Order: area descending; regions of equal area in the raster order
 * (row by row, left to right) of their first pixels. When more regions
 * qualify than the {@link Blobs} holds, the first {@code capacity} of this
 * order are kept: the largest.</li>
 * <li>Centre: the mean row and the mean column of the region's pixels, the
 * sum divided by the area, in double.</li>
 * <li>Measured pixel: its disparity is finite and above 0 (NaN, infinite,
 * 0 and negative disparities never count) and, when {@code confidence} is
 * given, its confidence byte is above 0 (as a Java byte: 1 to 127).</li>
 * <li>Median disparity of a region: of its measured pixels' disparities;
 * for an even count, the mean of the two middle values,
 * {@code ((double) lower + (double) upper) / 2}. NaN when none is measured.</li>
 * <li>Point: with {@code f} the focal length, {@code B} the baseline and
 * {@code d} the median, when {@code d > 0}: {@code z = (f * B) / d},
 * {@code x = (centreCol - principalCol) * (1.0 / f) * z},
 * {@code y = (centreRow - principalRow) * (1.0 / f) * z}, in double, the
 * arithmetic of {@link StereoGeometry#pointsInto} without its rounding to
 * float. x, y and z are NaN when the median is NaN, when {@code disparity}
 * or {@code geometry} is null, and when one of them is not finite or z is 0
 * (a median disparity so small or so large that the point overflows or its
 * depth underflows a double).</li>
 * </ul>
 *
 * <p>Sizes go from 1 x 1 to 960 x 1280, the largest a {@link StereoMatcher}
 * takes. The finder holds its buffers, 41 bytes a pixel of native memory
 * zero-filled when it is made (3.1 MB at 240 x 320, 12.6 MB at 480 x 640,
 * 50.4 MB at 960 x 1280, made in about 0.2 s at a load of 6 on two cores),
 * from construction until {@link #close}, so {@link #find} allocates
 * nothing, on the Java heap or off it. Close every finder: one that is
 * dropped is closed only once the collector finds it, and counts with
 * unclosed matchers towards the collection a new matcher or finder asks
 * for (see {@link StereoMatcher}). The planes are held still (pinned)
 * only while they are thresholded, and the disparities and confidences only
 * while the medians are taken.
 *
 * <p>Threads: one finder per thread is the fast way. Calls on one finder
 * from several threads take turns; {@link #close} waits for a find in
 * progress, and a find after it throws {@link IllegalStateException}. A
 * {@link Blobs} must not be filled by two finds at once.
 */
public final class BlobFinder implements AutoCloseable {
    /** Reading it loads the native library. */
    private static final int LIBRARY_LOADED = brimlet.ROWS;

    /** The largest size, as for a {@link StereoMatcher}: the camera's largest streaming size. */
    static final int MAX_ROWS = 960;
    static final int MAX_COLS = 1280;

    /** The native finder and the lock every call takes. */
    private final NativeHandle finder;
    private final int rows;
    private final int cols;
    private int minimumArea = 1;

    /**
     * Makes a finder for frames of {@code rows} x {@code cols} pixels.
     *
     * @param rows rows of the frames, from 1 to 960
     * @param cols columns of the frames, from 1 to 1280
     * @throws IllegalArgumentException when the size is out of range
     * @throws OutOfMemoryError when the finder's buffers cannot be allocated
     */
    public BlobFinder(int rows, int cols) {
        if (rows < 1 || rows > MAX_ROWS || cols < 1 || cols > MAX_COLS) {
            throw new IllegalArgumentException("BlobFinder: the size must be from 1 x 1 to " + MAX_ROWS + " x "
                    + MAX_COLS + " (rows x cols), not " + rows + " x " + cols);
        }
        long handle = nativeOpen(rows, cols);
        this.finder = new NativeHandle(this, handle, nativeBytes(handle), BlobFinder::nativeClose);
        this.rows = rows;
        this.cols = cols;
    }

    /** @return rows of the frames this finder takes */
    public int rows() {
        return rows;
    }

    /** @return columns of the frames this finder takes */
    public int cols() {
        return cols;
    }

    /**
     * Regions of fewer pixels are not reported from the next find on.
     *
     * @param pixels the minimum area, at least 1 (the default)
     * @throws IllegalArgumentException when {@code pixels < 1}
     * @throws IllegalStateException when the finder is closed
     */
    public void setMinimumArea(int pixels) {
        synchronized (finder) {
            checkOpen();
            if (pixels < 1) {
                throw new IllegalArgumentException("BlobFinder: the minimum area must be at least 1, not " + pixels);
            }
            minimumArea = pixels;
        }
    }

    /**
     * Finds the blobs of {@code range} in one frame, by the rules above, into
     * {@code out}. Allocates nothing.
     *
     * @param hsvPlanes the frame: 3 x rows x cols values, hue, saturation and
     *     value planes
     * @param range the colours to find
     * @param disparity rows x cols disparities of the frame's pixels, or null
     * @param confidence rows x cols confidences (0: not measured), or null
     *     to count every finite positive disparity as measured
     * @param geometry the geometry of the frame's disparities, or null
     * @param out receives the blobs
     * @return {@code out.count()}
     * @throws IllegalStateException when the finder is closed
     * @throws NullPointerException when {@code hsvPlanes}, {@code range} or
     *     {@code out} is null
     * @throws IllegalArgumentException when an array's length is not the
     *     frame's, or the geometry is for another size
     *     <p>On any exception nothing is written to {@code out}.
     */
    public int find(int[] hsvPlanes, HsvRange range, float[] disparity, byte[] confidence, StereoGeometry geometry,
            Blobs out) {
        synchronized (finder) {
            checkOpen();
            check(hsvPlanes, range, disparity, confidence, geometry, out);
            boolean placed = disparity != null && geometry != null;
            int count = nativeFind(finder.get(), hsvPlanes, range.hueFrom(), range.hueTo(), range.saturation(),
                    range.valueFrom(), range.valueTo(), minimumArea, out.capacity(), placed ? disparity : null,
                    placed ? confidence : null, out.ints, out.doubles);
            for (int i = 0; i < count; i++) {
                double d = out.doubles[Blobs.DOUBLES_PER_BLOB * i + 2];
                double x = Double.NaN;
                double y = Double.NaN;
                double z = Double.NaN;
                // NaN fails the comparison too.
                if (placed && d > 0) {
                    // StereoGeometry's own projection, at the centre between pixels.
                    z = geometry.depth(d);
                    x = geometry.across(out.doubles[Blobs.DOUBLES_PER_BLOB * i + 1]) * z;
                    y = geometry.down(out.doubles[Blobs.DOUBLES_PER_BLOB * i]) * z;
                }
                // As StereoGeometry.pointsInto: no point that is not finite or at depth 0.
                if (!(z > 0 && Double.isFinite(z) && Double.isFinite(x) && Double.isFinite(y))) {
                    x = Double.NaN;
                    y = Double.NaN;
                    z = Double.NaN;
                }
                out.xyz[3 * i] = x;
                out.xyz[3 * i + 1] = y;
                out.xyz[3 * i + 2] = z;
            }
            out.count = count;
            return count;
        }
    }

    /** Refuses the arguments before anything is written. */
    private void check(int[] hsvPlanes, HsvRange range, float[] disparity, byte[] confidence,
            StereoGeometry geometry, Blobs out) {
        if (hsvPlanes == null) {
            throw new NullPointerException("BlobFinder.find: hsvPlanes is null");
        }
        if (range == null) {
            throw new NullPointerException("BlobFinder.find: range is null");
        }
        if (out == null) {
            throw new NullPointerException("BlobFinder.find: out is null");
        }
        int pixels = rows * cols;
        if (hsvPlanes.length != 3 * pixels) {
            throw new IllegalArgumentException("BlobFinder.find: hsvPlanes must hold 3 x " + rows + " x " + cols
                    + " = " + 3 * pixels + " ints, not " + hsvPlanes.length);
        }
        if (disparity != null && disparity.length != pixels) {
            throw new IllegalArgumentException("BlobFinder.find: disparity must hold " + rows + " x " + cols + " = "
                    + pixels + " floats, not " + disparity.length);
        }
        if (confidence != null && confidence.length != pixels) {
            throw new IllegalArgumentException("BlobFinder.find: confidence must hold " + rows + " x " + cols + " = "
                    + pixels + " bytes, not " + confidence.length);
        }
        if (geometry != null && (geometry.rows() != rows || geometry.cols() != cols)) {
            throw new IllegalArgumentException("BlobFinder.find: the geometry is for " + geometry.rows() + " x "
                    + geometry.cols() + ", the finder for " + rows + " x " + cols);
        }
    }

    private void checkOpen() {
        if (finder.get() == 0) {
            throw new IllegalStateException("BlobFinder: the finder is closed");
        }
    }

    /** Releases the finder's buffers; waits for a find in progress. Closing a closed finder does nothing. */
    @Override
    public void close() {
        finder.close();
    }

    private static native long nativeOpen(int rows, int cols);

    /** A null disparity: no medians; a null confidence: every finite positive disparity is measured. */
    private static native int nativeFind(long handle, int[] hsvPlanes, int hueFrom, int hueTo, int saturation,
            int valueFrom, int valueTo, int minimumArea, int capacity, float[] disparity, byte[] confidence,
            int[] ints, double[] doubles);

    private static native long nativeBytes(long handle);

    private static native void nativeClose(long handle);
}
