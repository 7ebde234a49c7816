package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static stereo.TestFrames.RGB;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;

/**
 * Opening and closing the camera many times leaves descriptors, threads and
 * memory flat. Run by ctest with a fixed, pre-touched heap, fixed JVM thread
 * counts and a temporary folder of its own, as the cppGrabImage soak.
 * brimlet.streamSoak.cycles sets the number of open/close cycles (default
 * 1,000); brimlet.soak.rss=false skips the resident memory check where a
 * sanitizer or valgrind owns the memory.
 */
class StereoCameraSoakTest {
    private static final int CYCLES = Integer.getInteger("brimlet.streamSoak.cycles", 1_000);
    private static final boolean CHECK_RSS = Boolean.parseBoolean(System.getProperty("brimlet.soak.rss", "true"));

    /**
     * Descriptors and threads the JVM itself may add meanwhile (a class or jar
     * opened late, a compiler thread started on demand). The library keeps no
     * descriptor and starts no thread once a camera is closed, so a leak of
     * one per cycle exceeds this allowance many times over.
     */
    private static final int JVM_DRIFT = 4;

    /**
     * Allowed growth of resident memory after the warm-up. Every open sets up
     * a stereo context with a rectified frame of 300 KB and a row buffer of
     * almost 10 MB; leaking any of it, or even a 16 KB sliver per cycle, goes
     * far beyond this over 1,000 cycles.
     */
    private static final long RSS_TOLERANCE_KB = 16 * 1024;

    /** Targets of the descriptors the library or the simulated camera could hold: memory files and TMPDIR. */
    private static List<String> libraryFds(ProcessSample sample) {
        String tmp = Path.of(System.getProperty("java.io.tmpdir")).toAbsolutePath().normalize() + "/";
        return sample.fdsUnder("/memfd:", tmp);
    }

    @Test
    void openingAndClosingManyTimesLeavesNothingBehind() throws IOException {
        int[] expected = new brimlet().cppGrabImage(null, false, RGB);
        int[] planes = new int[expected.length];
        int warmUp = Math.min(100, CYCLES / 10);
        assertTrue(CYCLES - warmUp >= 10 * JVM_DRIFT, "brimlet.streamSoak.cycles is too small to tell a leak");
        ProcessSample.take();
        ProcessSample afterWarmUp = null;
        int wrong = 0;
        long start = System.nanoTime();
        for (int cycle = 0; cycle < CYCLES; cycle++) {
            if (cycle == warmUp) {
                afterWarmUp = ProcessSample.take();
            }
            try (StereoCamera camera = StereoCamera.open()) {
                // Every tenth cycle grabs too, so the row buffer is set up and freed as well.
                if (cycle % 10 == 0) {
                    camera.grabInto(planes, RGB);
                    if (!Arrays.equals(expected, planes)) {
                        wrong++;
                    }
                }
            }
        }
        double seconds = (System.nanoTime() - start) / 1e9;
        ProcessSample atEnd = ProcessSample.take();
        System.out.printf("stream soak: %d open/close cycles in %.1f s%n  after %d warm-up cycles: %s%n"
                + "  at the end: %s%n", CYCLES, seconds, warmUp, afterWarmUp, atEnd);

        assertEquals(0, wrong, "grabs that differ from cppGrabImage's frame");
        assertEquals(libraryFds(afterWarmUp), libraryFds(atEnd), "descriptors on memory files and TMPDIR");
        assertTrue(atEnd.fds().size() - afterWarmUp.fds().size() <= JVM_DRIFT,
                "descriptors grew from " + afterWarmUp.fds().size() + " to " + atEnd.fds().size());
        assertTrue(atEnd.threads() - afterWarmUp.threads() <= JVM_DRIFT,
                "threads grew from " + afterWarmUp.threads() + " to " + atEnd.threads());
        try (Stream<Path> files = Files.list(Path.of(System.getProperty("java.io.tmpdir")))) {
            assertEquals(List.of(), files.toList(), "files left in the temporary folder");
        }
        if (CHECK_RSS) {
            long growth = atEnd.rssKb() - afterWarmUp.rssKb();
            assertTrue(growth <= RSS_TOLERANCE_KB,
                    "VmRSS grew by " + growth + " kB over " + (CYCLES - warmUp) + " cycles");
        }
        // And the camera is free again.
        assertEquals(expected.length, new brimlet().cppGrabImage(null, false, RGB).length);
    }
}
