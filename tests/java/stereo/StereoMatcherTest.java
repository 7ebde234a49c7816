package stereo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Test;

class StereoMatcherTest {
    /**
     * A fronto-parallel textured plane at {@code shift} pixels of disparity:
     * right pixel x shows what left pixel x + shift shows. The texture is
     * noise, the same every run.
     */
    private static int[][] shiftedPair(int rows, int cols, int shift) {
        int width = cols + shift;
        int[] texture = new int[rows * width];
        long seed = 12345;
        for (int i = 0; i < texture.length; i++) {
            seed = seed * 6364136223846793005L + 1442695040888963407L;
            texture[i] = (int) ((seed >>> 33) & 0xff);
        }
        int[] left = new int[3 * rows * cols];
        int[] right = new int[3 * rows * cols];
        for (int y = 0; y < rows; y++) {
            for (int x = 0; x < cols; x++) {
                for (int p = 0; p < 3; p++) {
                    int l = texture[y * width + x];
                    int r = texture[y * width + x + shift];
                    left[(p * rows + y) * cols + x] = (l * (p + 1)) % 256;
                    right[(p * rows + y) * cols + x] = (r * (p + 1)) % 256;
                }
            }
        }
        return new int[][] {left, right};
    }

    @Test
    void planeAtKnownDisparityIsFoundWithItsSign() {
        int rows = 60;
        int cols = 80;
        int shift = 9;
        int[][] pair = shiftedPair(rows, cols, shift);
        float[] disparity = new float[rows * cols];
        try (StereoMatcher matcher = new StereoMatcher(rows, cols, 16)) {
            matcher.match(pair[0], pair[1], disparity);
        }
        int good = 0;
        int scored = 0;
        for (int y = 0; y < rows; y++) {
            for (int x = 0; x < cols; x++) {
                scored++;
                float d = disparity[y * cols + x];
                if (!Float.isNaN(d) && Math.abs(d - shift) <= 1) {
                    good++;
                }
            }
        }
        // Every pixel, the left band included (its match lies outside the
        // right image for x < shift and is filled from the right).
        assertTrue(good >= 0.95 * scored, good + " of " + scored + " pixels within 1 px of " + shift);
    }

    @Test
    void outOfRangeValuesCountAsTheNearestByte() {
        int rows = 30;
        int cols = 40;
        int[][] pair = shiftedPair(rows, cols, 5);
        int[] stretchedLeft = pair[0].clone();
        int[] stretchedRight = pair[1].clone();
        for (int[] image : List.of(stretchedLeft, stretchedRight)) {
            for (int i = 0; i < image.length; i++) {
                image[i] = image[i] == 0 ? -1000 : image[i] == 255 ? 70000 : image[i];
            }
        }
        float[] plain = new float[rows * cols];
        float[] stretched = new float[rows * cols];
        try (StereoMatcher matcher = new StereoMatcher(rows, cols, 16)) {
            matcher.match(pair[0], pair[1], plain);
            matcher.match(stretchedLeft, stretchedRight, stretched);
        }
        assertArrayEquals(plain, stretched);
    }

    @Test
    void badArraysThrowAndWriteNothing() {
        int rows = 12;
        int cols = 20;
        int[] image = new int[3 * rows * cols];
        float[] disparity = new float[rows * cols];
        try (StereoMatcher matcher = new StereoMatcher(rows, cols, 8)) {
            record Case(Class<? extends Throwable> expected, int[] left, int[] right, float[] out) {}
            float[] shortOut = new float[rows * cols - 1];
            List<Case> cases = List.of(
                    new Case(NullPointerException.class, null, image, disparity),
                    new Case(NullPointerException.class, image, null, disparity),
                    new Case(NullPointerException.class, image, image, null),
                    new Case(IllegalArgumentException.class, new int[3 * rows * cols - 1], image, disparity),
                    new Case(IllegalArgumentException.class, image, new int[rows * cols], disparity),
                    new Case(IllegalArgumentException.class, image, image, shortOut),
                    new Case(IllegalArgumentException.class, image, image, new float[rows * cols + 1]));
            for (Case c : cases) {
                float[] out = c.out();
                if (out != null) {
                    Arrays.fill(out, 42f);
                }
                Throwable thrown = assertThrows(c.expected(), () -> matcher.match(c.left(), c.right(), out));
                assertTrue(thrown.getMessage().startsWith("StereoMatcher: "), thrown.getMessage());
                if (out != null) {
                    for (float value : out) {
                        assertEquals(42f, value);
                    }
                }
            }
        }
    }

    @Test
    void theConfidenceIsZeroWhereNotMeasuredAndLeavesTheDisparityAsItIs() {
        // A textured plane, and a single pixel, which nothing can be matched by.
        int[][] sizes = {{60, 80, 16}, {1, 1, 1}};
        for (int[] size : sizes) {
            int rows = size[0];
            int cols = size[1];
            int[][] pair = shiftedPair(rows, cols, 9);
            float[] alone = new float[rows * cols];
            float[] disparity = new float[rows * cols];
            byte[] confidence = new byte[rows * cols];
            // -1 is no confidence: every element must be written.
            Arrays.fill(confidence, (byte) -1);
            try (StereoMatcher matcher = new StereoMatcher(rows, cols, size[2])) {
                matcher.match(pair[0], pair[1], alone);
                matcher.match(pair[0], pair[1], disparity, confidence);
            }
            String where = rows + " x " + cols;
            assertArrayEquals(alone, disparity, where + ": the disparity as without confidence");
            int nan = 0;
            int measured = 0;
            for (int i = 0; i < confidence.length; i++) {
                assertTrue(confidence[i] >= 0 && confidence[i] <= 100, where + " pixel " + i + ": " + confidence[i]);
                if (Float.isNaN(disparity[i])) {
                    assertEquals(0, confidence[i], where + " pixel " + i + " has no disparity");
                    nan++;
                }
                measured += confidence[i] > 0 ? 1 : 0;
            }
            if (rows == 1) {
                assertEquals(1, nan, "the case meant to check the confidence of NaN");
            } else {
                assertTrue(measured > 0, where + ": nothing measured on a textured plane");
            }
        }
    }

    @Test
    void badConfidenceArraysThrowAndWriteNothing() {
        int rows = 12;
        int cols = 20;
        int[] image = new int[3 * rows * cols];
        try (StereoMatcher matcher = new StereoMatcher(rows, cols, 8)) {
            record Case(Class<? extends Throwable> expected, int[] left, float[] out, byte[] confidence) {}
            float[] disparity = new float[rows * cols];
            List<Case> cases = List.of(
                    new Case(NullPointerException.class, image, disparity, null),
                    new Case(IllegalArgumentException.class, image, disparity, new byte[0]),
                    new Case(IllegalArgumentException.class, image, disparity, new byte[rows * cols - 1]),
                    new Case(IllegalArgumentException.class, image, disparity, new byte[rows * cols + 1]),
                    // Another array wrong beside a good confidence: the confidence stays untouched too.
                    new Case(NullPointerException.class, null, disparity, new byte[rows * cols]),
                    new Case(IllegalArgumentException.class, image, new float[rows * cols - 1], new byte[rows * cols]));
            for (Case c : cases) {
                Arrays.fill(c.out(), 42f);
                if (c.confidence() != null) {
                    Arrays.fill(c.confidence(), (byte) 42);
                }
                Throwable thrown = assertThrows(c.expected(),
                        () -> matcher.match(c.left(), image, c.out(), c.confidence()));
                assertTrue(thrown.getMessage().startsWith("StereoMatcher: "), thrown.getMessage());
                for (float value : c.out()) {
                    assertEquals(42f, value);
                }
                if (c.confidence() != null) {
                    for (byte value : c.confidence()) {
                        assertEquals(42, value);
                    }
                }
            }
        }
    }

    @Test
    void unsupportedSizesAndRangesAreRefused() {
        int[][] sizes = {{0, 320, 64}, {961, 320, 64}, {240, 0, 64}, {240, 1281, 64}, {240, 320, 0},
            {240, 320, 257}, {-1, -1, -1}};
        for (int[] size : sizes) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> new StereoMatcher(size[0], size[1], size[2]));
            assertTrue(e.getMessage().contains("not supported"), e.getMessage());
        }
    }

    @Test
    void everySupportedExtremeSizeMatches() {
        int[][] sizes = {{1, 1, 1}, {1, 1, 256}, {1, 1280, 256}, {960, 1, 1}, {7, 5, 64}, {960, 1280, 256}};
        for (int[] size : sizes) {
            int rows = size[0];
            int cols = size[1];
            int[][] pair = shiftedPair(rows, cols, 3);
            float[] disparity = new float[rows * cols];
            Arrays.fill(disparity, -1f);
            try (StereoMatcher matcher = new StereoMatcher(rows, cols, size[2])) {
                assertEquals(rows, matcher.rows());
                assertEquals(cols, matcher.cols());
                assertEquals(size[2], matcher.disparities());
                matcher.match(pair[0], pair[1], disparity);
            }
            for (int i = 0; i < disparity.length; i++) {
                float d = disparity[i];
                assertTrue(Float.isNaN(d) || (d >= 0 && d <= size[2] - 1),
                        "pixel " + i + " of " + rows + " x " + cols + ": " + d);
            }
        }
    }

    @Test
    void closedMatcherRefusesAndClosingTwiceIsHarmless() {
        StereoMatcher matcher = new StereoMatcher(4, 4, 4);
        matcher.close();
        matcher.close();
        IllegalStateException e = assertThrows(IllegalStateException.class,
                () -> matcher.match(new int[48], new int[48], new float[16]));
        assertEquals("StereoMatcher: the matcher is closed", e.getMessage());
    }

    @Test
    void matchersDroppedWithoutClosingDoNotPileUp() throws InterruptedException {
        long open = NativeHandle.unclosedBytes();
        long each;
        try (StereoMatcher matcher = new StereoMatcher(480, 640, 64)) {
            each = NativeHandle.unclosedBytes() - open;
        }
        assertEquals(open, NativeHandle.unclosedBytes(), "closing gives every byte back");
        assertTrue(each > 0);
        // Their native memory is invisible to the collector: without help, a
        // heap this quiet would keep every one of them.
        long matchers = 8 * NativeHandle.COLLECT_EVERY_BYTES / each;
        for (long i = 0; i < matchers; i++) {
            new StereoMatcher(480, 640, 64);
        }
        long left = NativeHandle.unclosedBytes() - open;
        assertTrue(left < 3 * NativeHandle.COLLECT_EVERY_BYTES,
            left + " bytes of " + matchers * each + " dropped are still held");
        TestFrames.releaseDropped(open);
    }

    @Test
    void concurrentMatchesTakeTurnsAndCloseWaitsForThem() throws Exception {
        int rows = 120;
        int cols = 160;
        int[][] pair = shiftedPair(rows, cols, 6);
        float[] expected = new float[rows * cols];
        StereoMatcher matcher = new StereoMatcher(rows, cols, 32);
        matcher.match(pair[0], pair[1], expected);
        AtomicInteger wrong = new AtomicInteger();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 3; t++) {
            threads.add(new Thread(() -> {
                float[] out = new float[rows * cols];
                for (int i = 0; i < 20; i++) {
                    try {
                        matcher.match(pair[0], pair[1], out);
                    } catch (IllegalStateException closed) {
                        return;
                    }
                    if (!Arrays.equals(out, expected)) {
                        wrong.incrementAndGet();
                    }
                }
            }));
        }
        threads.forEach(Thread::start);
        Thread.sleep(20);
        matcher.close();
        for (Thread thread : threads) {
            thread.join();
        }
        assertEquals(0, wrong.get(), "matches that differed from a lone one");
    }
}
