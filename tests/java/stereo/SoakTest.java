package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static stereo.TestFrames.COLS;
import static stereo.TestFrames.HSV;
import static stereo.TestFrames.RGB;
import static stereo.TestFrames.ROWS;
import static stereo.TestFrames.SNAPSHOT;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;

/**
 * Many calls in one JVM: nothing the library or the simulated camera opens,
 * starts, writes or allocates may pile up, and every result stays right.
 *
 * <p>Run by ctest with a fixed, pre-touched heap, fixed JVM thread counts and
 * a temporary folder (TMPDIR and java.io.tmpdir) of its own.
 * brimlet.soak.calls sets the number of calls (default 10,000);
 * brimlet.soak.rss=false skips the resident memory check where a sanitizer or
 * valgrind owns the memory.
 */
class SoakTest {
    private static final int CALLS = Integer.getInteger("brimlet.soak.calls", 10_000);
    private static final boolean CHECK_RSS = Boolean.parseBoolean(System.getProperty("brimlet.soak.rss", "true"));

    /**
     * Allowed growth of resident memory after the warm-up. With the heap fixed
     * and pre-touched, what still moves is the JIT's code cache, metaspace and
     * malloc's arenas: a few MiB at most. The smallest per-call allocation of
     * the grab path is the 300 KB rectified frame; leaking even a 2 KB sliver
     * per call would add 20 MiB over 10,000 calls.
     */
    private static final long RSS_TOLERANCE_KB = 16 * 1024;

    private static final Path LOGGING = Path.of("logging");

    /**
     * Descriptors and threads the JVM itself may add while the test runs (a
     * jar opened late by the test runner, a compiler or GC thread started on
     * demand, more of both under valgrind). The library and the simulated
     * camera start no thread and keep no descriptor between calls, so a leak
     * of one per call grows by one per call: the test asks for at least ten
     * times this allowance of calls after the warm-up, so that any such leak
     * exceeds it many times over.
     */
    private static final int JVM_DRIFT = 4;

    /** What the process holds at one moment, and the files in the temporary and working folders. */
    record Sample(ProcessSample process, Set<String> temporaryFiles, Set<String> workingFiles) {
        List<String> fds() {
            return process.fds();
        }

        @Override
        public String toString() {
            return process + ", temporary files " + temporaryFiles + ", working files " + workingFiles;
        }
    }

    /**
     * Descriptors on files the library or the simulated camera could hold: in
     * the temporary folder (none are expected), in the working folder (the
     * snapshot) or in memory (memfd). Nothing of the JVM's points there.
     */
    private static List<String> libraryFiles(Sample sample) {
        String temporary = temporaryFolder().toAbsolutePath().normalize().toString();
        String working = Path.of("").toAbsolutePath().normalize().toString();
        return sample.process().fdsUnder(temporary + "/", working + "/", "/memfd:");
    }

    /** Up to 20 entries of after that before does not hold (as many times as after holds more of them). */
    private static List<String> added(List<String> before, List<String> after) {
        List<String> remaining = new ArrayList<>(before);
        List<String> added = new ArrayList<>();
        for (String target : after) {
            if (!remaining.remove(target) && added.size() < 20) {
                added.add(target);
            }
        }
        return added;
    }

    private static Path temporaryFolder() {
        String tmpdir = System.getenv("TMPDIR");
        return Path.of(tmpdir != null && !tmpdir.isEmpty() ? tmpdir : "/tmp");
    }

    private static Sample sample() throws IOException {
        return new Sample(ProcessSample.take(), ChildRuns.tree(temporaryFolder()), ChildRuns.tree(Path.of(".")));
    }

    @Test
    void manyCallsLeaveNothingBehindAndStayCorrect() throws IOException {
        assertTrue(Path.of(System.getProperty("java.io.tmpdir")).toAbsolutePath().normalize()
                        .equals(temporaryFolder().toAbsolutePath().normalize()),
                "the runner gives TMPDIR and java.io.tmpdir the same folder of the test's own");
        Files.createDirectories(LOGGING);
        brimlet camera = new brimlet();
        int[] rgb = camera.cppGrabImage(new int[] {0, 0}, false, RGB);
        int[] hsv = camera.cppGrabImage(new int[] {0, 0}, false, HSV);
        assertEquals(3 * ROWS * COLS, rgb.length);

        int warmUp = Math.min(500, CALLS / 10);
        assertTrue(CALLS - warmUp >= 10 * JVM_DRIFT,
                "brimlet.soak.calls must leave at least " + 10 * JVM_DRIFT + " calls after the warm-up");
        // Sampling once first lets the JDK make what its file APIs open on
        // first use (NIO keeps a socket for closing descriptors safely).
        sample();
        int wrong = 0;
        Sample afterWarmUp = null;
        long start = System.nanoTime();
        for (int call = 0; call < CALLS; call++) {
            if (call == warmUp) {
                afterWarmUp = sample();
            }
            // Modes alternate over RGB, the documented HSV mode and other HSV modes.
            int mode = switch (call % 4) {
                case 0, 2 -> RGB;
                case 1 -> HSV;
                default -> call;
            };
            int[] planes = camera.cppGrabImage(new int[] {0, 0}, true, mode);
            if (!Arrays.equals(mode == RGB ? rgb : hsv, planes)) {
                wrong++;
            }
        }
        double seconds = (System.nanoTime() - start) / 1e9;
        Sample atEnd = sample();
        System.out.printf("soak: %d calls in %.1f s (%.1f ms a call)%n  after %d warm-up calls: %s%n  at the end: %s%n",
                CALLS, seconds, 1000 * seconds / CALLS, warmUp, afterWarmUp, atEnd);

        assertEquals(0, wrong, "calls whose array differs from a lone call's for its mode");
        assertEquals(libraryFiles(afterWarmUp), libraryFiles(atEnd),
                "descriptors on the library's files, after the warm-up and at the end");
        assertTrue(atEnd.fds().size() - afterWarmUp.fds().size() <= JVM_DRIFT,
                "open file descriptors grew from " + afterWarmUp.fds().size() + " to " + atEnd.fds().size()
                        + " over " + (CALLS - warmUp) + " calls, more than the JVM's own drift; new ones include "
                        + added(afterWarmUp.fds(), atEnd.fds()));
        assertTrue(atEnd.process().threads() - afterWarmUp.process().threads() <= JVM_DRIFT,
                "threads grew by more than the JVM's own drift: " + afterWarmUp.process().threads()
                        + " after the warm-up, " + atEnd.process().threads() + " at the end");
        assertEquals(afterWarmUp.temporaryFiles(), atEnd.temporaryFiles(), "files in the temporary folder");
        // The calibration lives in an anonymous memory file: the camera leaves nothing in TMPDIR.
        assertEquals(List.of(), List.copyOf(atEnd.temporaryFiles()), "files in the temporary folder");
        assertEquals(afterWarmUp.workingFiles(), atEnd.workingFiles(), "files in the working folder");
        List<String> expectedWorkingFiles = SNAPSHOT ? List.of("logging", "logging/pic0.ppm") : List.of("logging");
        assertEquals(expectedWorkingFiles, List.copyOf(atEnd.workingFiles()));
        if (SNAPSHOT) {
            TestFrames.Ppm last = TestFrames.readPpm(LOGGING.resolve("pic0.ppm"));
            assertEquals(COLS, last.width());
            assertEquals(ROWS, last.height());
        }
        if (CHECK_RSS) {
            long growth = atEnd.process().rssKb() - afterWarmUp.process().rssKb();
            assertTrue(growth <= RSS_TOLERANCE_KB, "VmRSS grew by " + growth + " kB over "
                    + (CALLS - warmUp) + " calls; at most " + RSS_TOLERANCE_KB + " kB allowed");
        }
    }
}
