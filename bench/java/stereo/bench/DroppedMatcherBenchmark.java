package stereo.bench;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import stereo.StereoMatcher;

/**
 * What matchers left to the garbage collector hold: makes COUNT matchers one
 * after another, matches one pair with each and drops it without close(),
 * then does the same closing each one.
 *
 * <pre>DroppedMatcherBenchmark [COUNT [ROWS COLS DISPARITIES]]</pre>
 *
 * Defaults: 200 matchers of 240 x 320 with 64 disparities. The collector
 * sees only a few bytes of Java object per matcher, so with a heap that
 * fills slowly it runs no cleaner: the native buffers and whatever thread a
 * matcher holds stay until it does. Prints the process's resident memory
 * (VmRSS) and thread count (/proc/self/task) before, at their peak, and at
 * the end of each loop.
 */
public final class DroppedMatcherBenchmark {
    public static void main(String[] args) throws IOException {
        int count = args.length > 0 ? Integer.parseInt(args[0]) : 200;
        int rows = args.length > 3 ? Integer.parseInt(args[1]) : 240;
        int cols = args.length > 3 ? Integer.parseInt(args[2]) : 320;
        int disparities = args.length > 3 ? Integer.parseInt(args[3]) : 64;
        int[][] pair = MatcherGcBenchmark.noisePair(rows, cols);
        float[] disparity = new float[rows * cols];
        System.out.printf("%d matchers of %d x %d with %d disparities, one match each%n", count, rows, cols,
            disparities);
        System.out.printf("| %-19s | %12s | %10s | %12s | %14s | %12s |%n", "matchers", "VmRSS before", "peak VmRSS",
            "VmRSS at end", "threads before", "peak threads");
        System.out.printf("|---------------------|-------------:|-----------:|-------------:|---------------:|"
            + "-------------:|%n");
        for (boolean close : new boolean[] {false, true}) {
            long rssBefore = rssKb();
            long threadsBefore = threads();
            long peakRss = rssBefore;
            long peakThreads = threadsBefore;
            for (int i = 0; i < count; i++) {
                StereoMatcher matcher = new StereoMatcher(rows, cols, disparities);
                matcher.match(pair[0], pair[1], disparity);
                if (close) {
                    matcher.close();
                }
                peakRss = Math.max(peakRss, rssKb());
                peakThreads = Math.max(peakThreads, threads());
            }
            System.out.printf("| %-19s | %9.0f MB | %7.0f MB | %9.0f MB | %14d | %12d |%n",
                close ? "closed" : "dropped, not closed", rssBefore / 1024.0, peakRss / 1024.0, rssKb() / 1024.0,
                threadsBefore, peakThreads);
            // The dropped ones go before the closed ones are measured.
            System.gc();
            sleep(500);
            System.gc();
            sleep(500);
        }
    }

    private static long rssKb() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IOException("no VmRSS in /proc/self/status");
    }

    private static long threads() throws IOException {
        try (Stream<Path> tasks = Files.list(Path.of("/proc/self/task"))) {
            return tasks.count();
        }
    }

    private static void sleep(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private DroppedMatcherBenchmark() {}
}
