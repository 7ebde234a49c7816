package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;

/**
 * BlobFinder against a plain oracle written here (a flood fill over pixels,
 * a sort and a sorted median), every field compared exactly, on random
 * frames and on masks made to break it; its argument checks; the red patch
 * of the simulated camera's scene.
 */
class BlobFinderTest {
    /** In the mask: red, saturated, bright. Out: cyan. */
    private static final int[] IN = {0, 1, 255};
    private static final int[] OUT = {180, 1, 255};
    private static final HsvRange RED = new HsvRange(340, 20, 1, 100, 255);

    /** One blob as the oracle sees it. */
    private static final class Blob {
        int area;
        int top;
        int left;
        int bottom;
        int right;
        int first;
        long sumRow;
        long sumCol;
        double median = Double.NaN;
    }

    /** The range rules, written out apart from HsvRange's own. */
    private static boolean inside(int[] r, int h, int s, int v) {
        boolean hueIn = r[0] <= r[1] ? h >= r[0] && h <= r[1] : h >= r[0] || h <= r[1];
        return hueIn && (r[2] == -1 || s == r[2]) && v >= r[3] && v <= r[4];
    }

    /** The blobs find must report: flood fill, filter, sort, keep, median. */
    private static List<Blob> oracle(int rows, int cols, int[] hsv, int[] range, float[] disparity,
            byte[] confidence, int minimumArea, int capacity) {
        int n = rows * cols;
        boolean[] mask = new boolean[n];
        for (int i = 0; i < n; i++) {
            mask[i] = inside(range, hsv[i], hsv[n + i], hsv[2 * n + i]);
        }
        boolean[] seen = new boolean[n];
        int[] queue = new int[n];
        List<Blob> blobs = new ArrayList<>();
        List<int[]> pixelsOf = new ArrayList<>();
        for (int start = 0; start < n; start++) {
            if (!mask[start] || seen[start]) {
                continue;
            }
            Blob b = new Blob();
            b.first = start;
            b.top = rows;
            b.left = cols;
            b.bottom = -1;
            b.right = -1;
            int head = 0;
            int tail = 0;
            queue[tail++] = start;
            seen[start] = true;
            while (head < tail) {
                int p = queue[head++];
                int row = p / cols;
                int col = p % cols;
                b.area++;
                b.sumRow += row;
                b.sumCol += col;
                b.top = Math.min(b.top, row);
                b.bottom = Math.max(b.bottom, row);
                b.left = Math.min(b.left, col);
                b.right = Math.max(b.right, col);
                for (int dr = -1; dr <= 1; dr++) {
                    for (int dc = -1; dc <= 1; dc++) {
                        int r = row + dr;
                        int c = col + dc;
                        if (r >= 0 && r < rows && c >= 0 && c < cols && mask[r * cols + c] && !seen[r * cols + c]) {
                            seen[r * cols + c] = true;
                            queue[tail++] = r * cols + c;
                        }
                    }
                }
            }
            if (b.area >= minimumArea) {
                blobs.add(b);
                pixelsOf.add(Arrays.copyOf(queue, tail));
            }
        }
        List<Integer> order = new ArrayList<>();
        for (int i = 0; i < blobs.size(); i++) {
            order.add(i);
        }
        order.sort((x, y) -> blobs.get(x).area != blobs.get(y).area
                ? Integer.compare(blobs.get(y).area, blobs.get(x).area)
                : Integer.compare(blobs.get(x).first, blobs.get(y).first));
        List<Blob> kept = new ArrayList<>();
        for (int k = 0; k < Math.min(capacity, order.size()); k++) {
            Blob b = blobs.get(order.get(k));
            if (disparity != null) {
                float[] values = new float[b.area];
                int m = 0;
                for (int p : pixelsOf.get(order.get(k))) {
                    float d = disparity[p];
                    if (d > 0 && !Float.isInfinite(d) && (confidence == null || confidence[p] > 0)) {
                        values[m++] = d;
                    }
                }
                Arrays.sort(values, 0, m);
                if (m > 0) {
                    b.median = m % 2 == 1 ? values[m / 2] : ((double) values[m / 2 - 1] + (double) values[m / 2]) / 2;
                }
            }
            kept.add(b);
        }
        return kept;
    }

    /** Runs find and the oracle on one frame and compares every field. */
    private static void check(String what, int rows, int cols, int[] hsv, int[] range, float[] disparity,
            byte[] confidence, StereoGeometry geometry, int minimumArea, int capacity) {
        List<Blob> expected = oracle(rows, cols, hsv, range, geometry == null ? null : disparity, confidence,
                minimumArea, capacity);
        Blobs blobs = new Blobs(capacity);
        int count;
        try (BlobFinder finder = new BlobFinder(rows, cols)) {
            finder.setMinimumArea(minimumArea);
            count = finder.find(hsv, new HsvRange(range[0], range[1], range[2], range[3], range[4]), disparity,
                    confidence, geometry, blobs);
        }
        assertEquals(expected.size(), count, what + ": count");
        assertEquals(count, blobs.count(), what);
        for (int i = 0; i < count; i++) {
            Blob b = expected.get(i);
            String at = what + ", blob " + i;
            assertEquals(b.area, blobs.area(i), at + ": area");
            assertEquals(b.top, blobs.top(i), at + ": top");
            assertEquals(b.left, blobs.left(i), at + ": left");
            assertEquals(b.bottom, blobs.bottom(i), at + ": bottom");
            assertEquals(b.right, blobs.right(i), at + ": right");
            double centreRow = (double) b.sumRow / b.area;
            double centreCol = (double) b.sumCol / b.area;
            assertEquals(centreRow, blobs.centreRow(i), 0, at + ": centreRow");
            assertEquals(centreCol, blobs.centreCol(i), 0, at + ": centreCol");
            double x = Double.NaN;
            double y = Double.NaN;
            double z = Double.NaN;
            if (geometry != null && disparity != null && b.median > 0) {
                double f = geometry.focalLengthPixels();
                z = f * geometry.baselineMetres() / b.median;
                x = (centreCol - geometry.principalCol()) * (1.0 / f) * z;
                y = (centreRow - geometry.principalRow()) * (1.0 / f) * z;
            }
            // assertEquals on doubles takes NaN as equal to NaN.
            assertEquals(x, blobs.x(i), 0, at + ": x");
            assertEquals(y, blobs.y(i), 0, at + ": y");
            assertEquals(z, blobs.z(i), 0, at + ": z");
        }
    }

    /** HSV planes that are IN where the mask is set, OUT elsewhere. */
    private static int[] planesOf(boolean[] mask) {
        int n = mask.length;
        int[] hsv = new int[3 * n];
        for (int i = 0; i < n; i++) {
            int[] colour = mask[i] ? IN : OUT;
            hsv[i] = colour[0];
            hsv[n + i] = colour[1];
            hsv[2 * n + i] = colour[2];
        }
        return hsv;
    }

    private static boolean[] maskOf(int rows, int cols, java.util.function.BiPredicate<Integer, Integer> set) {
        boolean[] mask = new boolean[rows * cols];
        for (int r = 0; r < rows; r++) {
            for (int c = 0; c < cols; c++) {
                mask[r * cols + c] = set.test(r, c);
            }
        }
        return mask;
    }

    /** A one-pixel-wide square spiral, its turns a gap apart. */
    private static boolean[] spiral(int side) {
        boolean[] m = new boolean[side * side];
        int top = 0;
        int left = 0;
        int bottom = side - 1;
        int right = side - 1;
        while (top <= bottom && left <= right) {
            for (int c = left; c <= right; c++) {
                m[top * side + c] = true;
            }
            for (int r = top; r <= bottom; r++) {
                m[r * side + right] = true;
            }
            if (bottom - top >= 2) {
                for (int c = left; c <= right; c++) {
                    m[bottom * side + c] = true;
                }
            }
            if (right - left >= 2) {
                for (int r = top + 2; r <= bottom; r++) {
                    m[r * side + left] = true;
                }
            }
            top += 2;
            left += 2;
            bottom -= 2;
            right -= 2;
            if (top <= bottom) {
                m[top * side + left - 1] = true;
            }
        }
        return m;
    }

    private static float[] rampDisparity(int n) {
        float[] d = new float[n];
        for (int i = 0; i < n; i++) {
            d[i] = 1 + (i * 7919 % 97) / 8f;
        }
        return d;
    }

    @Test
    void adversarialMasksMatchTheOracle() {
        Object[][] cases = {
            // name, rows, cols, mask
            {"checkerboard", 21, 23, maskOf(21, 23, (r, c) -> (r + c) % 2 == 0)},
            {"isolated dots", 21, 23, maskOf(21, 23, (r, c) -> r % 2 == 0 && c % 2 == 0)},
            {"spiral", 31, 31, spiral(31)},
            {"frame on every border", 17, 19, maskOf(17, 19, (r, c) -> r == 0 || c == 0 || r == 16 || c == 18)},
            {"comb joined at the bottom", 15, 21, maskOf(15, 21, (r, c) -> c % 2 == 0 || r == 14)},
            {"diagonal stripes", 20, 30, maskOf(20, 30, (r, c) -> (r + c) % 4 == 0)},
            {"1 x 1 set", 1, 1, new boolean[] {true}},
            {"1 x 1 clear", 1, 1, new boolean[] {false}},
            {"1 x N", 1, 50, maskOf(1, 50, (r, c) -> c % 4 != 3)},
            {"N x 1", 50, 1, maskOf(50, 1, (r, c) -> r % 4 != 3)},
        };
        for (Object[] c : cases) {
            int rows = (Integer) c[1];
            int cols = (Integer) c[2];
            boolean[] mask = (boolean[]) c[3];
            StereoGeometry geometry = StereoGeometry.of(rows, cols, 64, 100, (rows - 1) / 2.0, (cols - 1) / 2.0, 0.1);
            check((String) c[0], rows, cols, planesOf(mask), new int[] {340, 20, 1, 100, 255},
                    rampDisparity(rows * cols), null, geometry, 1, 1000);
        }
    }

    @Test
    void eightConnectivityJoinsACheckerboardIntoOneBlob() {
        boolean[] mask = maskOf(9, 9, (r, c) -> (r + c) % 2 == 0);
        Blobs blobs = new Blobs(10);
        try (BlobFinder finder = new BlobFinder(9, 9)) {
            assertEquals(1, finder.find(planesOf(mask), RED, null, null, null, blobs));
        }
        assertEquals(41, blobs.area(0));
        assertEquals(4.0, blobs.centreRow(0), 0);
        assertTrue(Double.isNaN(blobs.z(0)));
    }

    @Test
    void theLargestAreKeptWhenMoreThanTheCapacity() {
        // Squares of side 1, 2, 3, 4, 5, 4, 3, 2, 1 left to right: capacity 3
        // keeps 5 and both 4s, the left 4 first.
        int[] sides = {1, 2, 3, 4, 5, 4, 3, 2, 1};
        int rows = 7;
        int cols = 6 * sides.length;
        boolean[] mask = new boolean[rows * cols];
        for (int k = 0; k < sides.length; k++) {
            for (int r = 0; r < sides[k]; r++) {
                for (int c = 0; c < sides[k]; c++) {
                    mask[r * cols + 6 * k + c] = true;
                }
            }
        }
        Blobs blobs = new Blobs(3);
        try (BlobFinder finder = new BlobFinder(rows, cols)) {
            assertEquals(3, finder.find(planesOf(mask), RED, null, null, null, blobs));
        }
        int[][] expected = {{25, 24}, {16, 18}, {16, 30}};  // area, left
        for (int i = 0; i < 3; i++) {
            assertEquals(expected[i][0], blobs.area(i), "blob " + i);
            assertEquals(expected[i][1], blobs.left(i), "blob " + i);
        }
        check("capacity 3", rows, cols, planesOf(mask), new int[] {340, 20, 1, 100, 255}, null, null, null, 1, 3);
        check("minimum area 9", rows, cols, planesOf(mask), new int[] {340, 20, 1, 100, 255}, null, null, null, 9, 9);
    }

    @Test
    void aMinimumAreaDropsTheSmallerBlobs() {
        boolean[] mask = maskOf(10, 10, (r, c) -> (r < 3 && c < 3) || (r > 5 && c > 5 && (r + c) % 2 == 0));
        Blobs blobs = new Blobs(5);
        try (BlobFinder finder = new BlobFinder(10, 10)) {
            finder.setMinimumArea(9);
            assertEquals(1, finder.find(planesOf(mask), RED, null, null, null, blobs));
            assertEquals(9, blobs.area(0));
            finder.setMinimumArea(10);
            assertEquals(0, finder.find(planesOf(mask), RED, null, null, null, blobs));
        }
    }

    @Test
    void theMedianOfAnEvenCountIsTheMeanOfTheTwoMiddleValues() {
        // One 2 x 3 blob; measured: 1, 2, 4, 8 (unsorted), the rest NaN and -1.
        boolean[] mask = maskOf(2, 3, (r, c) -> true);
        float[] disparity = {8, Float.NaN, 1, 4, -1, 2};
        StereoGeometry geometry = StereoGeometry.of(2, 3, 16, 10, 0.5, 1, 0.3);
        Blobs blobs = new Blobs(1);
        try (BlobFinder finder = new BlobFinder(2, 3)) {
            finder.find(planesOf(mask), RED, disparity, null, geometry, blobs);
        }
        assertEquals(10 * 0.3 / 3.0, blobs.z(0), 1e-12);  // median (2 + 4) / 2 = 3
        assertEquals(0, blobs.x(0), 0);
        assertEquals(0, blobs.y(0), 0);
        // Confidence 0 drops the 8 and the 1: median of 2 and 4 is still 3; dropping the 2 too gives 4.
        byte[] confidence = {0, 50, 0, 1, 1, 100};
        check("confidence", 2, 3, planesOf(mask), new int[] {340, 20, 1, 100, 255}, disparity, confidence, geometry,
                1, 1);
        confidence[5] = -3;
        try (BlobFinder finder = new BlobFinder(2, 3)) {
            finder.find(planesOf(mask), RED, disparity, confidence, geometry, blobs);
        }
        assertEquals(10 * 0.3 / 4.0, blobs.z(0), 1e-12);
    }

    @Test
    void randomFramesMatchTheOracle() {
        Random random = new Random(20261213);
        int[][] ranges = {
            {340, 20, 1, 100, 255}, {340, 20, -1, 0, 255}, {100, 140, 0, 20, 200}, {0, 0, 1, 0, 255},
            {360, 360, -1, 0, 255}, {200, 100, 1, 50, 60}, {0, 360, -1, 0, 255}, {60, 60, 0, 128, 128},
        };
        // A small palette painted in rectangles, so blobs have shapes and touch.
        int[][] palette = {{0, 1, 255}, {10, 1, 200}, {350, 1, 150}, {360, 1, 255}, {120, 0, 100}, {60, 0, 128},
            {200, 1, 55}, {180, 0, 0}, {0, 0, 0}, {340, 1, 99}};
        for (int round = 0; round < 300; round++) {
            int rows = 1 + random.nextInt(40);
            int cols = 1 + random.nextInt(40);
            int n = rows * cols;
            int[] hsv = new int[3 * n];
            for (int k = 0; k < 4 + random.nextInt(40); k++) {
                int[] colour = palette[random.nextInt(palette.length)];
                int top = random.nextInt(rows);
                int left = random.nextInt(cols);
                int bottom = Math.min(rows - 1, top + random.nextInt(8));
                int right = Math.min(cols - 1, left + random.nextInt(8));
                boolean sparse = random.nextInt(4) == 0;
                for (int r = top; r <= bottom; r++) {
                    for (int c = left; c <= right; c++) {
                        if (!sparse || random.nextInt(3) == 0) {
                            int i = r * cols + c;
                            hsv[i] = colour[0];
                            hsv[n + i] = colour[1];
                            hsv[2 * n + i] = colour[2];
                        }
                    }
                }
            }
            float[] disparity = new float[n];
            float[] specials = {Float.NaN, 0f, -0f, -2f, Float.POSITIVE_INFINITY, Float.MIN_VALUE};
            for (int i = 0; i < n; i++) {
                disparity[i] = random.nextInt(6) == 0 ? specials[random.nextInt(specials.length)]
                        : random.nextInt(64) + random.nextInt(16) / 16f;
            }
            byte[] confidence = null;
            if (random.nextBoolean()) {
                confidence = new byte[n];
                random.nextBytes(confidence);
            }
            StereoGeometry geometry = random.nextInt(4) == 0 ? null
                    : StereoGeometry.of(rows, cols, 64, 50 + random.nextInt(300), random.nextDouble() * (rows - 1),
                            random.nextDouble() * (cols - 1), 0.05 + random.nextDouble());
            int[] range = ranges[random.nextInt(ranges.length)];
            int minimumArea = 1 + (random.nextInt(3) == 0 ? random.nextInt(10) : 0);
            int capacity = 1 + random.nextInt(random.nextBoolean() ? 3 : 50);
            check("round " + round + " (" + rows + " x " + cols + ", range " + Arrays.toString(range) + ")", rows,
                    cols, hsv, range, random.nextInt(8) == 0 ? null : disparity, confidence, geometry, minimumArea,
                    capacity);
        }
    }

    @Test
    void hueWrapsThrough360AndSaturationSelects() {
        // One pixel per hue 0..360 in one row, saturation alternating 0/1.
        int cols = 361;
        int[] hsv = new int[3 * cols];
        for (int h = 0; h < cols; h++) {
            hsv[h] = h;
            hsv[cols + h] = h % 2;
            hsv[2 * cols + h] = 200;
        }
        Object[][] cases = {
            // range, blobs expected as {left, right}; equal areas in raster order
            {new HsvRange(340, 20, -1, 0, 255), new int[][] {{0, 20}, {340, 360}}},
            {new HsvRange(20, 340, -1, 0, 255), new int[][] {{20, 340}}},
            {new HsvRange(90, 90, -1, 0, 255), new int[][] {{90, 90}}},
            {new HsvRange(359, 0, -1, 0, 255), new int[][] {{359, 360}, {0, 0}}},
            {new HsvRange(1, 0, -1, 0, 255), new int[][] {{0, 360}}},
            {new HsvRange(0, 360, -1, 201, 255), new int[][] {}},
        };
        try (BlobFinder finder = new BlobFinder(1, cols)) {
            Blobs blobs = new Blobs(400);
            for (Object[] c : cases) {
                int[][] expected = (int[][]) c[1];
                assertEquals(expected.length, finder.find(hsv, (HsvRange) c[0], null, null, null, blobs), c[0]::toString);
                for (int i = 0; i < expected.length; i++) {
                    assertEquals(expected[i][0], blobs.left(i), c[0]::toString);
                    assertEquals(expected[i][1], blobs.right(i), c[0]::toString);
                }
            }
            // Saturation 1 alone: the odd hues, each pixel apart from the next.
            assertEquals(180, finder.find(hsv, new HsvRange(0, 360, 1, 0, 255), null, null, null, blobs));
            assertEquals(1, blobs.left(0));
            assertEquals(181, finder.find(hsv, new HsvRange(0, 360, 0, 0, 255), null, null, null, blobs));
            assertEquals(0, blobs.left(0));
        }
    }

    @Test
    void badArgumentsAreRefusedAndWriteNothing() {
        int rows = 4;
        int cols = 5;
        int n = rows * cols;
        int[] hsv = planesOf(maskOf(rows, cols, (r, c) -> r < 2));
        float[] disparity = rampDisparity(n);
        StereoGeometry geometry = StereoGeometry.of(rows, cols, 16, 10, 1, 2, 0.1);
        try (BlobFinder finder = new BlobFinder(rows, cols)) {
            Blobs blobs = new Blobs(2);
            assertEquals(1, finder.find(hsv, RED, disparity, null, geometry, blobs));
            double z = blobs.z(0);
            int[] empty = new int[3 * n];
            Runnable[] calls = {
                () -> finder.find(null, RED, disparity, null, geometry, blobs),
                () -> finder.find(empty, null, disparity, null, geometry, blobs),
                () -> finder.find(empty, RED, disparity, null, geometry, null),
                () -> finder.find(new int[3 * n - 1], RED, disparity, null, geometry, blobs),
                () -> finder.find(empty, RED, new float[n + 1], null, geometry, blobs),
                () -> finder.find(empty, RED, disparity, new byte[n - 1], geometry, blobs),
                () -> finder.find(empty, RED, disparity, null, StereoGeometry.of(cols, rows, 16, 10, 1, 2, 0.1), blobs),
            };
            Class<?>[] thrown = {NullPointerException.class, NullPointerException.class, NullPointerException.class,
                IllegalArgumentException.class, IllegalArgumentException.class, IllegalArgumentException.class,
                IllegalArgumentException.class};
            for (int k = 0; k < calls.length; k++) {
                Runnable call = calls[k];
                Throwable t = assertThrows(RuntimeException.class, call::run, "call " + k);
                assertEquals(thrown[k], t.getClass(), "call " + k);
                assertEquals(1, blobs.count(), "call " + k);
                assertEquals(10, blobs.area(0), "call " + k);
                assertEquals(z, blobs.z(0), 0, "call " + k);
            }
            assertThrows(IllegalArgumentException.class, () -> finder.setMinimumArea(0));
            finder.close();
            assertThrows(IllegalStateException.class, () -> finder.find(hsv, RED, null, null, null, blobs));
            assertThrows(IllegalStateException.class, () -> finder.setMinimumArea(2));
            assertEquals(1, blobs.count());
            finder.close();  // twice: nothing
        }
        Runnable[] refused = {
            () -> new HsvRange(-1, 20, 1, 0, 255), () -> new HsvRange(0, 361, 1, 0, 255),
            () -> new HsvRange(0, 20, 2, 0, 255), () -> new HsvRange(0, 20, -2, 0, 255),
            () -> new HsvRange(0, 20, 1, 10, 9), () -> new Blobs(0),
        };
        for (Runnable r : refused) {
            assertThrows(IllegalArgumentException.class, r::run);
        }
        assertThrows(IndexOutOfBoundsException.class, () -> new Blobs(3).area(0));
    }

    @Test
    void sizesPastTheMatchersLargestAreRefusedNamingIt() {
        // 20000 x 35000 once zero-filled 29 GB and had the process killed.
        int[][] refused = {{0, 5}, {5, 0}, {-1, -1}, {961, 1}, {1, 1281}, {961, 1280}, {960, 1281},
            {20000, 35000}, {50000, 50000}, {Integer.MAX_VALUE, 1}};
        for (int[] size : refused) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> new BlobFinder(size[0], size[1]), () -> size[0] + " x " + size[1]);
            assertTrue(e.getMessage().contains("960 x 1280") && e.getMessage().contains(size[0] + " x " + size[1]),
                    e.getMessage());
        }
        // The edges of the range are taken and find their blob.
        int[][] taken = {{1, 1}, {1, 1280}, {960, 1}, {960, 1280}};
        for (int[] size : taken) {
            int rows = size[0];
            int cols = size[1];
            try (BlobFinder finder = new BlobFinder(rows, cols)) {
                Blobs blobs = new Blobs(1);
                assertEquals(1, finder.find(planesOf(maskOf(rows, cols, (r, c) -> r == rows - 1 && c == cols - 1)),
                        RED, null, null, null, blobs), rows + " x " + cols);
                assertEquals(rows - 1, blobs.top(0));
                assertEquals(cols - 1, blobs.left(0));
            }
        }
    }

    @Test
    void findersDroppedWithoutClosingDoNotPileUp() throws Exception {
        long open = NativeHandle.unclosedBytes();
        long each;
        try (BlobFinder finder = new BlobFinder(960, 1280)) {
            each = NativeHandle.unclosedBytes() - open;
        }
        assertEquals(open, NativeHandle.unclosedBytes(), "closing gives every byte back");
        assertTrue(each > 40L * 960 * 1280, "a finder of the largest size counts its " + each + " bytes");
        // Their native memory is invisible to the collector: 40 of them held
        // 2 GB before, in a heap this quiet.
        int finders = 40;
        long rssBefore = ProcessSample.vmRssKb();
        for (int i = 0; i < finders; i++) {
            new BlobFinder(960, 1280);
        }
        long left = NativeHandle.unclosedBytes() - open;
        long grownKb = ProcessSample.vmRssKb() - rssBefore;
        assertTrue(left < 3 * NativeHandle.COLLECT_EVERY_BYTES,
                left + " bytes of " + finders * each + " dropped are still held");
        // A sanitizer's quarantine keeps freed memory resident: only the count tells then.
        if (!Boolean.getBoolean("brimlet.sanitized")) {
            assertTrue(grownKb * 1024 < 4 * NativeHandle.COLLECT_EVERY_BYTES,
                    "the process grew by " + grownKb + " kB for " + finders * each / 1024 + " kB dropped");
        }
        TestFrames.releaseDropped(open);
    }

    @Test
    void aFindRacingCloseNeverCrashes() throws Exception {
        int rows = 120;
        int cols = 160;
        int[] hsv = planesOf(maskOf(rows, cols, (r, c) -> (r / 7 + c / 5) % 2 == 0));
        for (int round = 0; round < 20; round++) {
            BlobFinder finder = new BlobFinder(rows, cols);
            AtomicReference<Throwable> failure = new AtomicReference<>();
            Thread worker = new Thread(() -> {
                Blobs blobs = new Blobs(4);
                try {
                    while (true) {
                        finder.find(hsv, RED, null, null, null, blobs);
                    }
                } catch (IllegalStateException closed) {
                    // the end
                } catch (Throwable t) {
                    failure.set(t);
                }
            });
            worker.start();
            Thread.sleep(round % 3);
            finder.close();
            worker.join(10_000);
            if (failure.get() != null) {
                fail(failure.get());
            }
        }
    }

    @Test
    void theSimulatedScenesRedPatchIsFoundAt2Point4Metres() {
        try (StereoCamera camera = StereoCamera.open();
                BlobFinder finder = new BlobFinder(camera.rows(), camera.cols())) {
            int rows = camera.rows();
            int cols = camera.cols();
            int[] hsv = new int[3 * rows * cols];
            float[] disparity = new float[rows * cols];
            byte[] confidence = new byte[rows * cols];
            camera.grabInto(hsv, 0, disparity, confidence);
            Blobs blobs = new Blobs(4);
            finder.setMinimumArea(100);
            assertEquals(1, finder.find(hsv, RED, disparity, confidence, camera.geometry(), blobs));
            // The patch is the second of four across and the first of three
            // down, 80 x 80 at 320 x 240; rectification trims its edge.
            double across = cols / 4.0;
            double down = rows / 3.0;
            assertTrue(blobs.area(0) > 0.75 * across * down && blobs.area(0) <= across * down * 1.05,
                    "area " + blobs.area(0));
            assertTrue(blobs.top(0) <= 0.1 * down && Math.abs(blobs.bottom(0) - down) < 0.1 * down,
                    "rows " + blobs.top(0) + ".." + blobs.bottom(0));
            assertTrue(Math.abs(blobs.left(0) - across) < 0.1 * across
                    && Math.abs(blobs.right(0) - 2 * across) < 0.1 * across,
                    "columns " + blobs.left(0) + ".." + blobs.right(0));
            assertEquals(2.4, blobs.z(0), 0.1);
            assertTrue(blobs.x(0) < 0 && blobs.y(0) < 0, "up and left of the axis: " + blobs.x(0) + ", " + blobs.y(0));
        }
    }
}
