package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;
import static stereo.TestFrames.HSV;
import static stereo.TestFrames.RGB;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Many Java threads calling at once, each with its own mix of arguments. */
class ConcurrencyTest {
    /** One way threads call: their count, calls each, and what each call passes. */
    record Load(int threads, int callsPerThread, int[] modes, int[][] resolutions, boolean snapshots,
            boolean sharedObject) {
        @Override
        public String toString() {
            return threads + " threads x " + callsPerThread + " calls, modes " + Arrays.toString(modes)
                    + (snapshots ? ", snapshots" : "") + (sharedObject ? ", half on one shared object" : "");
        }
    }

    static Stream<Arguments> loads() {
        int[] allModes = {RGB, HSV, 2, -1, Integer.MIN_VALUE, Integer.MAX_VALUE};
        int[][] allResolutions = {null, {}, {0, 0}, {480, 640}};
        return Stream.of(
                // Plain calls: a fresh object per call, RGB and HSV threads.
                Arguments.of(new Load(4, 5, new int[] {RGB, HSV}, new int[][] {null}, false, false)),
                // Every argument mixed, every third call with a snapshot.
                Arguments.of(new Load(8, 100, allModes, allResolutions, true, true)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("loads")
    void everyCallGetsWhatALoneCallGets(Load load) throws Exception {
        // Snapshot calls need the folder; each call replaces the same file.
        Files.createDirectories(Path.of("logging"));
        brimlet shared = new brimlet();
        int[] rgb = shared.cppGrabImage(null, false, RGB);
        int[] hsv = shared.cppGrabImage(null, false, HSV);

        CountDownLatch start = new CountDownLatch(1);
        ExecutorService pool = Executors.newFixedThreadPool(load.threads());
        try {
            List<Future<List<String>>> threads = new ArrayList<>();
            for (int t = 0; t < load.threads(); t++) {
                int thread = t;
                threads.add(pool.submit(() -> {
                    List<String> wrong = new ArrayList<>();
                    start.await();
                    for (int call = 0; call < load.callsPerThread(); call++) {
                        // With a shared object, half the threads use it and half make
                        // their own: the native method must not care which.
                        brimlet camera = load.sharedObject() && thread % 2 == 0 ? shared : new brimlet();
                        int mode = load.modes()[(thread + call) % load.modes().length];
                        int[] resolution = load.resolutions()[(thread + call) % load.resolutions().length];
                        boolean snapshot = load.snapshots() && (thread + call) % 3 == 0;
                        int[] planes = camera.cppGrabImage(resolution, snapshot, mode);
                        if (!Arrays.equals(mode == RGB ? rgb : hsv, planes)) {
                            wrong.add("thread " + thread + " call " + call + " mode " + mode);
                        }
                    }
                    return wrong;
                }));
            }
            start.countDown();
            List<String> wrong = new ArrayList<>();
            for (Future<List<String>> thread : threads) {
                wrong.addAll(thread.get());
            }
            assertEquals(List.of(), wrong, "calls whose array differs from a lone call's for its mode");
        } finally {
            pool.shutdownNow();
        }
    }

    @Test
    void sixteenThreadsTakingTurnsDoNotGrowTheProcess(@TempDir Path root) throws Exception {
        // Each call prepares a frame of about 10 MB; a buffer per call would stay
        // behind in the malloc arena of every thread that ever called.
        assumeFalse(Boolean.getBoolean("brimlet.sanitized"),
                "the sanitizer's allocator keeps freed memory in quarantine: RSS says nothing there");
        ChildRuns.Scenario child = new ChildRuns(root).runScenario(
                List.of("-Xms256m", "-Xmx256m", "-XX:+AlwaysPreTouch"), Map.of(), "memory", "16", "100");
        assertEquals(0, child.exitCode(), child.err());
        long oneThread = Long.parseLong(child.lines().get(0));
        long sixteenThreads = Long.parseLong(child.lines().get(1));
        long grownMegabytes = (sixteenThreads - oneThread) / 1024;
        System.out.println("VmRSS after 1 x 100 calls: " + oneThread / 1024 + " MB, after 16 x 100: "
                + sixteenThreads / 1024 + " MB");
        assertTrue(grownMegabytes <= 40, "16 threads x 100 calls grew the process by " + grownMegabytes
                + " MB over one thread's 100 calls (at most 40 MB)");
    }
}
