package stereo.bench;

import java.lang.management.ManagementFactory;
import java.util.Random;
import stereo.BlobFinder;
import stereo.Blobs;
import stereo.HsvRange;
import stereo.StereoGeometry;

/**
 * BlobFinder.find against OpenCV's Java bindings doing the same work in the
 * same run: the HSV planes into a Mat, Core.inRange (twice for a hue range
 * through 0), Imgproc.connectedComponentsWithStats (8-connected) and the
 * median disparity of each of the largest components. Milliseconds per
 * call (the least of rounds of a tenth of a second), their ratio, and the
 * bytes each allocates per call on the Java heap
 * (com.sun.management.ThreadMXBean.getThreadAllocatedBytes).
 *
 * <pre>BlobBenchmark [SECONDS]</pre>
 *
 * The frame: 240 x 320, a background of many hues and saturations, eight
 * red ellipses of 50 to 3,000 pixels, 300 red specks, disparities of 1 to 64
 * pixels with one in ten NaN and a confidence for each. OpenCV's side is in
 * OpenCvBlobs, built only when Debian's libopencv-java is installed; without
 * it one line says so.
 */
public final class BlobBenchmark {
    static final int ROWS = 240;
    static final int COLS = 320;
    static final int CAPACITY = 8;
    private static final long ROUND_NANOS = 100_000_000L;

    /** The same work done another way: returns the blobs found. */
    public interface Finder {
        int find(int[] hsvPlanes, float[] disparity, byte[] confidence);
    }

    public static void main(String[] args) throws Exception {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 3;
        int pixels = ROWS * COLS;
        int[] hsv = new int[3 * pixels];
        float[] disparity = new float[pixels];
        byte[] confidence = new byte[pixels];
        frame(hsv, disparity, confidence);
        StereoGeometry geometry = StereoGeometry.of(ROWS, COLS, 64, 160, 122.5, 155.5, 0.12);
        HsvRange red = new HsvRange(340, 20, 1, 100, 255);
        Blobs blobs = new Blobs(CAPACITY);
        try (BlobFinder finder = new BlobFinder(ROWS, COLS)) {
            finder.setMinimumArea(20);
            Finder ours = (h, d, c) -> finder.find(h, red, d, c, geometry, blobs);
            Finder theirs = null;
            try {
                theirs = (Finder) Class.forName("stereo.bench.OpenCvBlobs").getConstructor().newInstance();
            } catch (ClassNotFoundException | LinkageError e) {
                System.out.println("OpenCV's Java bindings not found (apt-get install libopencv-java): comparison skipped");
            }
            System.out.printf("| %-46s | %6s | %9s | %15s |%n", "240 x 320, " + CAPACITY + " largest red blobs", "blobs",
                    "ms/call", "bytes/call");
            System.out.println("|------------------------------------------------|-------:|----------:|----------------:|");
            double ourMs = report("BlobFinder.find", ours, hsv, disparity, confidence, seconds);
            if (theirs != null) {
                double theirMs = report("OpenCV inRange + connectedComponentsWithStats", theirs, hsv, disparity,
                        confidence, seconds);
                System.out.printf("ratio: BlobFinder takes %.3f of OpenCV's time (goal: at most 0.333)%n",
                        ourMs / theirMs);
            }
            for (int i = 0; i < blobs.count(); i++) {
                System.out.printf("  blob %d: %d pixels at (%.1f, %.1f), z %.3f m%n", i, blobs.area(i),
                        blobs.centreRow(i), blobs.centreCol(i), blobs.z(i));
            }
        }
    }

    /** Times one way and prints its row; returns ms per call. */
    private static double report(String name, Finder finder, int[] hsv, float[] disparity, byte[] confidence,
            double seconds) {
        long warmUpEnd = System.nanoTime() + (long) Math.min(1e9, seconds * 1e9);
        int found = 0;
        while (System.nanoTime() - warmUpEnd < 0) {
            found = finder.find(hsv, disparity, confidence);
        }
        double best = Double.MAX_VALUE;
        long end = System.nanoTime() + (long) (seconds * 1e9);
        do {
            long start = System.nanoTime();
            long calls = 0;
            long now;
            do {
                finder.find(hsv, disparity, confidence);
                calls++;
                now = System.nanoTime();
            } while (now - start < ROUND_NANOS);
            best = Math.min(best, (now - start) / 1e6 / calls);
        } while (System.nanoTime() - end < 0);
        com.sun.management.ThreadMXBean threads =
                (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long id = Thread.currentThread().getId();
        int calls = 1000;
        long before = threads.getThreadAllocatedBytes(id);
        for (int i = 0; i < calls; i++) {
            finder.find(hsv, disparity, confidence);
        }
        long allocated = threads.getThreadAllocatedBytes(id) - before;
        System.out.printf("| %-46s | %6d | %9.3f | %15.1f |%n", name, found, best, (double) allocated / calls);
        return best;
    }

    /** A frame with several red blobs on a busy background. */
    static void frame(int[] hsv, float[] disparity, byte[] confidence) {
        int pixels = ROWS * COLS;
        Random random = new Random(7);
        for (int r = 0; r < ROWS; r++) {
            for (int c = 0; c < COLS; c++) {
                int i = r * COLS + c;
                // Bands of hues 30 to 330, never red, half of them saturated.
                hsv[i] = 30 + ((r / 12) * 37 + (c / 16) * 53) % 300;
                hsv[pixels + i] = (r / 12 + c / 16) % 2;
                hsv[2 * pixels + i] = 60 + random.nextInt(190);
                disparity[i] = random.nextInt(10) == 0 ? Float.NaN : 1 + 63 * (c + r) / (float) (ROWS + COLS);
                confidence[i] = Float.isNaN(disparity[i]) ? 0 : (byte) (1 + random.nextInt(100));
            }
        }
        int[][] ellipses = {{40, 60, 30, 20}, {150, 250, 25, 35}, {200, 80, 12, 18}, {80, 200, 8, 10},
            {120, 30, 5, 5}, {30, 290, 15, 6}, {190, 170, 4, 9}, {100, 120, 20, 12}};
        for (int[] e : ellipses) {
            for (int r = Math.max(0, e[0] - e[2]); r <= Math.min(ROWS - 1, e[0] + e[2]); r++) {
                for (int c = Math.max(0, e[1] - e[3]); c <= Math.min(COLS - 1, e[1] + e[3]); c++) {
                    double dr = (r - e[0]) / (double) e[2];
                    double dc = (c - e[1]) / (double) e[3];
                    if (dr * dr + dc * dc <= 1) {
                        paintRed(hsv, r * COLS + c, random);
                    }
                }
            }
        }
        for (int k = 0; k < 300; k++) {
            paintRed(hsv, random.nextInt(pixels), random);
        }
    }

    private static void paintRed(int[] hsv, int i, Random random) {
        int pixels = ROWS * COLS;
        hsv[i] = random.nextBoolean() ? random.nextInt(21) : 340 + random.nextInt(21);
        hsv[pixels + i] = 1;
        hsv[2 * pixels + i] = 120 + random.nextInt(136);
    }
}
