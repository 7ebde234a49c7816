package stereo;

/**
 * The coloured regions a {@link BlobFinder} found in one frame, largest
 * first: made once at a capacity and filled again by every
 * {@link BlobFinder#find}, which allocates nothing.
 *
 * <p>Blob {@code i} (0 to {@code count() - 1}) has its area in pixels, its
 * bounding box (inclusive rows and columns), its centre (the mean row and
 * column of its pixels, their sum divided by the area in double) and the
 * 3-D point of its centre in metres, at the median disparity of its measured
 * pixels ({@link BlobFinder#find} says which pixels are measured and how the
 * point is computed); x, y and z are NaN when no pixel of the blob is
 * measured or no disparity or geometry was given.
 *
 * <p>Not safe to share between threads while a find fills it: give each
 * thread its own, or read it only between finds.
 */
public final class Blobs {
    /** Per blob: area, top, left, bottom, right; written by the native finder. */
    static final int INTS_PER_BLOB = 5;
    /** Per blob: centre row, centre column, median disparity; written by the native finder. */
    static final int DOUBLES_PER_BLOB = 3;

    private final int capacity;
    final int[] ints;
    final double[] doubles;
    final double[] xyz;
    int count;

    /**
     * Room for {@code capacity} blobs, allocated here once.
     *
     * @param capacity the most blobs a find reports (the largest are kept),
     *     1 to {@code Integer.MAX_VALUE / 5}
     * @throws IllegalArgumentException when the capacity is out of that range
     */
    public Blobs(int capacity) {
        if (capacity < 1 || capacity > Integer.MAX_VALUE / INTS_PER_BLOB) {
            throw new IllegalArgumentException(
                    "Blobs: the capacity must be 1 to " + Integer.MAX_VALUE / INTS_PER_BLOB + ", not " + capacity);
        }
        this.capacity = capacity;
        this.ints = new int[INTS_PER_BLOB * capacity];
        this.doubles = new double[DOUBLES_PER_BLOB * capacity];
        this.xyz = new double[3 * capacity];
    }

    /** @return the most blobs this holds */
    public int capacity() {
        return capacity;
    }

    /** @return the blobs the last find reported, at most {@link #capacity()}; 0 before any */
    public int count() {
        return count;
    }

    private int at(int i) {
        if (i < 0 || i >= count) {
            throw new IndexOutOfBoundsException("Blobs: blob " + i + " of " + count);
        }
        return i;
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return its pixels
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public int area(int i) {
        return ints[INTS_PER_BLOB * at(i)];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return its first row
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public int top(int i) {
        return ints[INTS_PER_BLOB * at(i) + 1];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return its first column
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public int left(int i) {
        return ints[INTS_PER_BLOB * at(i) + 2];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return its last row (inclusive)
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public int bottom(int i) {
        return ints[INTS_PER_BLOB * at(i) + 3];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return its last column (inclusive)
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public int right(int i) {
        return ints[INTS_PER_BLOB * at(i) + 4];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return the mean row of its pixels
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public double centreRow(int i) {
        return doubles[DOUBLES_PER_BLOB * at(i)];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return the mean column of its pixels
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public double centreCol(int i) {
        return doubles[DOUBLES_PER_BLOB * at(i) + 1];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return x of its centre in metres (to the right); NaN when not measured
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public double x(int i) {
        return xyz[3 * at(i)];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return y of its centre in metres (down); NaN when not measured
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public double y(int i) {
        return xyz[3 * at(i) + 1];
    }

    /**
     * @param i the blob, 0 to {@code count() - 1}
     * @return z of its centre in metres (forward); NaN when not measured
     * @throws IndexOutOfBoundsException when there is no blob {@code i}
     */
    public double z(int i) {
        return xyz[3 * at(i) + 2];
    }
}
