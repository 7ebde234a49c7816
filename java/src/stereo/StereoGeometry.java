package stereo;

/**
 * The geometry of a rectified stereo pair at one size: what turns a disparity
 * into a depth and a pixel into a 3-D point.
 *
 * <p>Points are in the camera frame of the rectified left (reference) camera,
 * in metres: x to the right, y down and z forward along the optical axis,
 * from the camera's centre of projection. The pixel at {@code (row, col)}
 * with a disparity {@code d} lies at
 * <pre>
 * z = focalLengthPixels * baselineMetres / d
 * x = (col - principalCol) * z / focalLengthPixels
 * y = (row - principalRow) * z / focalLengthPixels
 * </pre>
 * Pixel coordinates count from the centre of the first pixel (row 0,
 * column 0); the principal point is where the optical axis crosses the image,
 * rarely its exact centre.
 *
 * <p>{@link StereoCamera#geometry()} gives the camera's;
 * {@link #of(int, int, int, double, double, double, double)} makes one for a
 * pair of another source, to use beside a {@link StereoMatcher}. Immutable and
 * safe to share between threads.
 *
 * <pre>{@code
 * StereoGeometry geometry = camera.geometry();
 * float[] xyz = new float[3 * geometry.rows() * geometry.cols()];
 * camera.grabInto(planes, 0, disparity);
 * geometry.pointsInto(disparity, xyz);   // x, y, z of pixel i at 3 * i; NaN where unmatched
 * }</pre>
 */
public final class StereoGeometry {
    private final int rows;
    private final int cols;
    private final int disparities;
    private final double focalLengthPixels;
    private final double principalRow;
    private final double principalCol;
    private final double baselineMetres;
    // The projection's two factors: z = depthTimesDisparity / d, and x and y
    // are z times the pixel's offset from the axis times inverseFocal.
    private final double depthTimesDisparity;
    private final double inverseFocal;

    private StereoGeometry(int rows, int cols, int disparities, double focalLengthPixels, double principalRow,
            double principalCol, double baselineMetres) {
        this.rows = rows;
        this.cols = cols;
        this.disparities = disparities;
        this.focalLengthPixels = focalLengthPixels;
        this.principalRow = principalRow;
        this.principalCol = principalCol;
        this.baselineMetres = baselineMetres;
        this.depthTimesDisparity = focalLengthPixels * baselineMetres;
        this.inverseFocal = 1.0 / focalLengthPixels;
    }

    /**
     * The geometry of a rectified pair of {@code rows x cols} pixels.
     *
     * @param rows rows of the images, at least 1
     * @param cols columns of the images, at least 1; {@code 3 x rows x cols}
     *     must fit an array
     * @param disparities the disparity search range (disparities 0 to
     *     {@code disparities - 1}), at least 1
     * @param focalLengthPixels the focal length in pixels of this size; a
     *     finite, positive, normal number (at least
     *     {@link Double#MIN_NORMAL})
     * @param principalRow the row where the optical axis crosses the images,
     *     from -0.5 to {@code rows - 0.5} (the outer edges of the first and
     *     last rows)
     * @param principalCol the column where it crosses them, from -0.5 to
     *     {@code cols - 0.5}
     * @param baselineMetres the distance between the two cameras; a finite,
     *     positive, normal number, and so must its product with the focal
     *     length be
     * @return the geometry
     * @throws IllegalArgumentException when a value is out of its range
     */
    public static StereoGeometry of(int rows, int cols, int disparities, double focalLengthPixels,
            double principalRow, double principalCol, double baselineMetres) {
        if (rows < 1 || cols < 1 || (long) rows * cols * 3 > Integer.MAX_VALUE) {
            throw new IllegalArgumentException("StereoGeometry: the size must be at least 1 x 1 and 3 x rows x cols "
                    + "must fit an array, not " + rows + " x " + cols);
        }
        if (disparities < 1) {
            throw new IllegalArgumentException("StereoGeometry: disparities must be at least 1, not " + disparities);
        }
        // NaN fails the comparisons, so it is refused too; so are subnormal
        // values, whose inverse overflows.
        if (!isPositiveNormal(focalLengthPixels)) {
            throw new IllegalArgumentException("StereoGeometry: the focal length must be a finite, positive, "
                    + "normal number, not " + focalLengthPixels);
        }
        if (!isPositiveNormal(baselineMetres)) {
            throw new IllegalArgumentException("StereoGeometry: the baseline must be a finite, positive, normal "
                    + "number, not " + baselineMetres);
        }
        if (!isPositiveNormal(focalLengthPixels * baselineMetres)) {
            throw new IllegalArgumentException("StereoGeometry: the focal length times the baseline, "
                    + focalLengthPixels + " x " + baselineMetres + ", must be a finite, positive, normal number");
        }
        // NaN fails both comparisons, so it is refused too.
        if (!(principalRow >= -0.5 && principalRow <= rows - 0.5 && principalCol >= -0.5
                && principalCol <= cols - 0.5)) {
            throw new IllegalArgumentException("StereoGeometry: the principal point must lie in the " + rows + " x "
                    + cols + " image, not at row " + principalRow + ", column " + principalCol);
        }
        return new StereoGeometry(rows, cols, disparities, focalLengthPixels, principalRow, principalCol,
                baselineMetres);
    }

    private static boolean isPositiveNormal(double value) {
        return value >= Double.MIN_NORMAL && value <= Double.MAX_VALUE;
    }

    /** @return rows of the images this geometry is for */
    public int rows() {
        return rows;
    }

    /** @return columns of the images this geometry is for */
    public int cols() {
        return cols;
    }

    /** @return the disparity search range: disparities 0 to this minus 1 */
    public int disparities() {
        return disparities;
    }

    /** @return the focal length in pixels of this size */
    public double focalLengthPixels() {
        return focalLengthPixels;
    }

    /** @return the row, in pixels of this size, where the optical axis crosses the images */
    public double principalRow() {
        return principalRow;
    }

    /** @return the column, in pixels of this size, where the optical axis crosses the images */
    public double principalCol() {
        return principalCol;
    }

    /** @return the distance between the two cameras in metres */
    public double baselineMetres() {
        return baselineMetres;
    }

    /**
     * Turns a disparity image into the 3-D point of every pixel. Allocates
     * nothing.
     *
     * @param disparity rows x cols disparities in pixels, row after row
     * @param xyz receives 3 floats a pixel: x, y and z in metres of pixel
     *     {@code (row, col)} at {@code 3 * (row * cols + col)}; all three NaN
     *     where there is no point: where the disparity is not a finite
     *     positive number (NaN, 0, negative or infinite), and where the
     *     point is not a finite float (a disparity so small that the point
     *     lies past the largest float) or its z rounds to 0 (one so large
     *     that no depth is left)
     * @throws NullPointerException when an array is null; nothing is written
     * @throws IllegalArgumentException when an array's length is not rows x
     *     cols (3 x rows x cols for {@code xyz}); nothing is written
     */
    public void pointsInto(float[] disparity, float[] xyz) {
        check(disparity, xyz, 3, "pointsInto", "xyz");
        // How far off the axis a pixel of the image lies, per unit of depth, at the most.
        final double reach = Math.max(1.0, Math.max(Math.max(Math.abs(across(0)), Math.abs(across(cols - 1))),
                Math.max(Math.abs(down(0)), Math.abs(down(rows - 1)))));
        final double nearest = nearestSafe(depthTimesDisparity * reach);
        final double farthest = farthestSafe(depthTimesDisparity);
        int in = 0;
        int out = 0;
        for (int row = 0; row < rows; row++) {
            final double down = down(row);
            for (int col = 0; col < cols; col++, in++, out += 3) {
                final float d = disparity[in];
                // NaN fails the comparisons too.
                if (d >= nearest && d <= farthest) {
                    final double z = depth(d);
                    xyz[out] = (float) (across(col) * z);
                    xyz[out + 1] = (float) (down * z);
                    xyz[out + 2] = (float) z;
                } else {
                    pointOutside(d, across(col), down, xyz, out);
                }
            }
        }
    }

    /**
     * A disparity outside [nearestSafe, farthestSafe]: no point, or one that
     * is checked coordinate by coordinate.
     */
    private void pointOutside(float d, double across, double down, float[] xyz, int out) {
        // NaN and infinities fail the comparisons too.
        if (d > 0 && d <= Float.MAX_VALUE) {
            final double z = depth(d);
            final float x = (float) (across * z);
            final float y = (float) (down * z);
            final float zf = (float) z;
            if (isPoint(x, y, zf)) {
                xyz[out] = x;
                xyz[out + 1] = y;
                xyz[out + 2] = zf;
                return;
            }
        }
        xyz[out] = Float.NaN;
        xyz[out + 1] = Float.NaN;
        xyz[out + 2] = Float.NaN;
    }

    /**
     * Turns a disparity image into the depth (z) of every pixel. Allocates
     * nothing.
     *
     * @param disparity rows x cols disparities in pixels, row after row
     * @param metres receives rows x cols depths in metres; NaN where the
     *     disparity is not a finite positive number, and where the depth is
     *     not a finite float or rounds to 0. Wherever {@link #pointsInto}
     *     gives a point, this is its z (it may give none where x or y alone
     *     is not a finite float, far off the axis at a tiny disparity)
     * @throws NullPointerException when an array is null; nothing is written
     * @throws IllegalArgumentException when an array's length is not rows x
     *     cols; nothing is written
     */
    public void depthInto(float[] disparity, float[] metres) {
        check(disparity, metres, 1, "depthInto", "metres");
        final double nearest = nearestSafe(depthTimesDisparity);
        final double farthest = farthestSafe(depthTimesDisparity);
        for (int i = 0; i < metres.length; i++) {
            final float d = disparity[i];
            // NaN fails the comparisons too.
            metres[i] = d >= nearest && d <= farthest ? (float) depth(d) : depthOutside(d);
        }
    }

    /** A disparity outside [nearestSafe, farthestSafe]: no depth, or one that is checked. */
    private float depthOutside(float d) {
        // NaN and infinities fail the comparisons too.
        final float z = d > 0 && d <= Float.MAX_VALUE ? (float) depth(d) : Float.NaN;
        return z > 0 && z <= Float.MAX_VALUE ? z : Float.NaN;
    }

    /**
     * The projection, in double, for a pixel or any place between pixels:
     * the depth at a disparity, and the offsets from the axis per unit of
     * depth of a column and of a row (x = across(col) * z, y = down(row) *
     * z). {@link #pointsInto}, {@link #depthInto} and {@link BlobFinder}'s
     * centres all go through these.
     */
    double depth(double disparity) {
        return depthTimesDisparity / disparity;
    }

    double across(double col) {
        return (col - principalCol) * inverseFocal;
    }

    double down(double row) {
        return (row - principalRow) * inverseFocal;
    }

    /**
     * The smallest disparity from which every coordinate, at most
     * {@code largestTimesDisparity / d}, is a finite float, so that the
     * common disparities need no check of each coordinate.
     */
    private static double nearestSafe(double largestTimesDisparity) {
        return largestTimesDisparity / (Float.MAX_VALUE / 2.0);
    }

    /** The largest disparity up to which a depth stays a finite float above 0. */
    private static double farthestSafe(double depthTimesDisparity) {
        return Math.min(Float.MAX_VALUE, depthTimesDisparity / Float.MIN_NORMAL);
    }

    /**
     * Whether a point is one: its coordinates are finite floats and its
     * depth did not round to 0 (a disparity so large that no depth is left).
     */
    private static boolean isPoint(float x, float y, float z) {
        return z > 0 && z <= Float.MAX_VALUE && Math.abs(x) <= Float.MAX_VALUE && Math.abs(y) <= Float.MAX_VALUE;
    }

    /** Refuses the arrays before anything is written. */
    private void check(float[] disparity, float[] out, int perPixel, String method, String outName) {
        String where = "StereoGeometry." + method + ": ";
        if (disparity == null) {
            throw new NullPointerException(where + "disparity is null");
        }
        if (out == null) {
            throw new NullPointerException(where + outName + " is null");
        }
        int pixels = rows * cols;
        if (disparity.length != pixels) {
            throw new IllegalArgumentException(where + "disparity must hold " + rows + " x " + cols + " = " + pixels
                    + " floats, not " + disparity.length);
        }
        if (out.length != perPixel * pixels) {
            throw new IllegalArgumentException(where + outName + " must hold " + (perPixel == 1 ? "" : perPixel + " x ")
                    + rows + " x " + cols + " = " + perPixel * pixels + " floats, not " + out.length);
        }
    }

    @Override
    public boolean equals(Object other) {
        if (this == other) {
            return true;
        }
        if (!(other instanceof StereoGeometry)) {
            return false;
        }
        StereoGeometry that = (StereoGeometry) other;
        return rows == that.rows && cols == that.cols && disparities == that.disparities
                && Double.compare(focalLengthPixels, that.focalLengthPixels) == 0
                && Double.compare(principalRow, that.principalRow) == 0
                && Double.compare(principalCol, that.principalCol) == 0
                && Double.compare(baselineMetres, that.baselineMetres) == 0;
    }

    @Override
    public int hashCode() {
        int hash = rows;
        hash = 31 * hash + cols;
        hash = 31 * hash + disparities;
        hash = 31 * hash + Double.hashCode(focalLengthPixels);
        hash = 31 * hash + Double.hashCode(principalRow);
        hash = 31 * hash + Double.hashCode(principalCol);
        hash = 31 * hash + Double.hashCode(baselineMetres);
        return hash;
    }

    @Override
    public String toString() {
        return "StereoGeometry[rows=" + rows + ", cols=" + cols + ", disparities=" + disparities
                + ", focalLengthPixels=" + focalLengthPixels + ", principalRow=" + principalRow + ", principalCol="
                + principalCol + ", baselineMetres=" + baselineMetres + "]";
    }
}
