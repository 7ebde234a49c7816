package stereo.bench;

import java.util.Random;
import stereo.StereoGeometry;

/**
 * StereoGeometry.pointsInto and depthInto against plain copies moving the
 * same bytes: nanoseconds per pixel and the bytes each moves per second
 * (pointsInto and its copy read 4 and write 12 bytes a pixel, depthInto and
 * System.arraycopy read 4 and write 4), to hold them against memory speed.
 *
 * <pre>GeometryBenchmark [SECONDS]</pre>
 *
 * Each call is timed for SECONDS (default 2) after a second of warm-up, at
 * 240 x 320 and 960 x 1280, on disparities of 1 to 64 pixels with one in ten
 * NaN (as a matched frame has); prints the least time over rounds of a
 * tenth of a second. Needs no camera and no native library.
 */
public final class GeometryBenchmark {
    private static final long ROUND_NANOS = 100_000_000L;

    /** One of the calls timed: runs it once. */
    private interface Call {
        void run();
    }

    public static void main(String[] args) {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 2;
        long warmUpNanos = (long) Math.min(1e9, seconds * 1e9);
        System.out.printf("| %-11s | %-28s | %9s | %7s |%n", "size", "call", "ns/pixel", "GB/s");
        System.out.println("|-------------|------------------------------|----------:|--------:|");
        int[][] sizes = {{240, 320}, {960, 1280}};
        for (int[] size : sizes) {
            int rows = size[0];
            int cols = size[1];
            int pixels = rows * cols;
            StereoGeometry geometry = StereoGeometry.of(rows, cols, 64, cols / 2.0, 0.5125 * rows - 0.5,
                    0.4875 * cols - 0.5, 0.12);
            float[] disparity = new float[pixels];
            Random random = new Random(1);
            for (int i = 0; i < pixels; i++) {
                disparity[i] = random.nextInt(10) == 0 ? Float.NaN : 1 + 63 * random.nextFloat();
            }
            float[] xyz = new float[3 * pixels];
            float[] metres = new float[pixels];
            String name = rows + " x " + cols;
            report(name, "pointsInto", pixels, 16, () -> geometry.pointsInto(disparity, xyz), warmUpNanos, seconds);
            report(name, "depthInto", pixels, 8, () -> geometry.depthInto(disparity, metres), warmUpNanos, seconds);
            report(name, "copy, 3 floats a pixel", pixels, 16, () -> spread(disparity, xyz), warmUpNanos, seconds);
            report(name, "System.arraycopy", pixels, 8, () -> System.arraycopy(disparity, 0, metres, 0, pixels),
                    warmUpNanos, seconds);
            // Keeps the results alive, so the calls cannot be dropped.
            if (Float.floatToRawIntBits(xyz[7]) == 1 && Float.floatToRawIntBits(metres[7]) == 1) {
                System.out.println();
            }
        }
    }

    /** The memory traffic of pointsInto without its arithmetic. */
    private static void spread(float[] disparity, float[] xyz) {
        for (int i = 0, out = 0; i < disparity.length; i++, out += 3) {
            float d = disparity[i];
            xyz[out] = d;
            xyz[out + 1] = d;
            xyz[out + 2] = d;
        }
    }

    private static void report(String size, String name, int pixels, int bytesPerPixel, Call call, long warmUpNanos,
            double seconds) {
        long end = System.nanoTime() + warmUpNanos;
        while (System.nanoTime() < end) {
            call.run();
        }
        double best = Double.MAX_VALUE;
        end = System.nanoTime() + (long) (seconds * 1e9);
        do {
            long start = System.nanoTime();
            long calls = 0;
            long now;
            do {
                call.run();
                calls++;
                now = System.nanoTime();
            } while (now - start < ROUND_NANOS);
            best = Math.min(best, (double) (now - start) / calls);
        } while (System.nanoTime() < end);
        double nsPerPixel = best / pixels;
        System.out.printf("| %-11s | %-28s | %9.3f | %7.2f |%n", size, name, nsPerPixel, bytesPerPixel / nsPerPixel);
    }

    private GeometryBenchmark() {}
}
