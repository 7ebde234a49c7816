package stereo.bench;

import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import stereo.StereoMatcher;

/**
 * What StereoMatcher.match costs the rest of the JVM: one thread allocates
 * while nothing else runs, then while another thread runs matches back to
 * back.
 *
 * <pre>MatcherGcBenchmark [SECONDS [ROWS COLS DISPARITIES]]</pre>
 *
 * Defaults: 10 s, 960 x 1280 with 256 disparities (the disparities a camera
 * streaming 1280 columns uses). The allocating thread makes 16 KiB int
 * arrays and keeps the last 256 of them, so its young generation fills every
 * few thousand allocations and it needs the collector all the time: while a
 * native method holds an array pinned (GetPrimitiveArrayCritical) the
 * collector cannot run and the allocation waits. Prints, for each run, the
 * allocations made, the matches done, and the allocating thread's pauses
 * (gaps between two allocations): the longest, how many exceeded 100 ms and
 * their total.
 */
public final class MatcherGcBenchmark {
    private static final long LONG_PAUSE_NANOS = 100_000_000L;

    public static void main(String[] args) throws InterruptedException {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 10;
        int rows = args.length > 3 ? Integer.parseInt(args[1]) : 960;
        int cols = args.length > 3 ? Integer.parseInt(args[2]) : 1280;
        int disparities = args.length > 3 ? Integer.parseInt(args[3]) : 256;
        long budget = (long) (seconds * 1e9);
        System.out.printf("allocations of 16 KiB by one thread in %.1f s, %d x %d matches with %d disparities, "
            + "heap %d MiB%n", seconds, rows, cols, disparities, Runtime.getRuntime().maxMemory() >> 20);
        System.out.printf("| %-22s | %11s | %7s | %13s | %14s | %14s |%n", "beside", "allocations", "matches",
            "longest pause", "pauses > 100ms", "their total");
        System.out.printf("|------------------------|------------:|--------:|--------------:|---------------:|"
            + "---------------:|%n");
        run("nothing", budget, null);
        int[][] pair = noisePair(rows, cols);
        float[] disparity = new float[rows * cols];
        try (StereoMatcher matcher = new StereoMatcher(rows, cols, disparities)) {
            // The first match starts the helper thread and warms the caches.
            matcher.match(pair[0], pair[1], disparity);
            run("StereoMatcher.match", budget, () -> matcher.match(pair[0], pair[1], disparity));
        }
    }

    /** Allocates for budget nanoseconds with `work` running in a loop beside it. */
    private static void run(String name, long budget, Runnable work) throws InterruptedException {
        AtomicBoolean stop = new AtomicBoolean();
        AtomicLong matches = new AtomicLong();
        Thread worker = null;
        if (work != null) {
            worker = new Thread(() -> {
                while (!stop.get()) {
                    work.run();
                    matches.incrementAndGet();
                }
            }, "matches");
            worker.start();
            // Let the first match begin.
            Thread.sleep(50);
        }
        int[][] kept = new int[256][];
        long allocations = 0;
        long longest = 0;
        long longPauses = 0;
        long longTotal = 0;
        long start = System.nanoTime();
        long last = start;
        long now;
        do {
            kept[(int) (allocations & 255)] = new int[4096];
            allocations++;
            now = System.nanoTime();
            long gap = now - last;
            longest = Math.max(longest, gap);
            if (gap > LONG_PAUSE_NANOS) {
                longPauses++;
                longTotal += gap;
            }
            last = now;
        } while (now - start < budget);
        stop.set(true);
        if (worker != null) {
            worker.join();
        }
        System.out.printf("| %-22s | %11d | %7s | %10.0f ms | %14d | %11.1f s |%n", name, allocations,
            work == null ? "-" : Long.toString(matches.get()), longest / 1e6, longPauses, longTotal / 1e9);
        if (kept[0] == null) {
            throw new AssertionError("nothing allocated");
        }
    }

    /** Planar grey noise seen at a disparity of 8 pixels. */
    static int[][] noisePair(int rows, int cols) {
        int shift = 8;
        int width = cols + shift;
        int[] texture = new int[rows * width];
        long seed = 12345;
        for (int i = 0; i < texture.length; i++) {
            seed = seed * 6364136223846793005L + 1442695040888963407L;
            texture[i] = (int) ((seed >>> 33) & 0xff);
        }
        int[] left = new int[3 * rows * cols];
        int[] right = new int[3 * rows * cols];
        for (int p = 0; p < 3; p++) {
            for (int y = 0; y < rows; y++) {
                for (int x = 0; x < cols; x++) {
                    left[(p * rows + y) * cols + x] = texture[y * width + x];
                    right[(p * rows + y) * cols + x] = texture[y * width + x + shift];
                }
            }
        }
        return new int[][] {left, right};
    }

    private MatcherGcBenchmark() {}
}
