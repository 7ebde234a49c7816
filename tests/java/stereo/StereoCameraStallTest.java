package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.api.io.TempDir;

/**
 * A camera that stops delivering frames (SIMCAM_STALL), in child JVMs: an
 * open camera's grab times out, or ends when the camera is closed or the
 * grabbing thread interrupted, and the camera stays usable after a timeout;
 * a one-shot call ends with the grab's failure line after the camera
 * library's own timeout.
 */
class StereoCameraStallTest {
    private static final String TIMED_OUT = "timed out waiting for a frame";
    private static final String CANCELLED = "the grab was cancelled";

    @TempDir Path root;

    private List<String> run(String... scenario) throws Exception {
        ChildRuns sandbox = new ChildRuns(root);
        Path lines = root.resolve("lines.txt");
        List<String> args = new ArrayList<>(List.of(lines.toString()));
        args.addAll(List.of(scenario));
        TestFrames.Jvm jvm = TestFrames.runJvm(sandbox.work,
                Map.of("TMPDIR", sandbox.tmp.toString(), "SIMCAM_STALL", "1"), List.of(), ChildStall.class, args);
        ChildRuns.assertNoNativeTrouble(new TestFrames.Child(jvm.exitCode(), jvm.out(), jvm.err(), List.of()));
        assertEquals(0, jvm.exitCode(), jvm.err());
        assertEquals("", jvm.out(), "nothing printed");
        return Files.readAllLines(lines);
    }

    @Test
    void aGrabWithNoFrameInItsTimeoutThrowsAndTheCameraStaysUsable() throws Exception {
        String timedOut = "grab: flycaptureGrabImage() | flycaptureGrabImage() reported " + TIMED_OUT
                + ". No frame came within 300 ms.";
        assertEquals(List.of(timedOut, "again: " + timedOut, "closed", "done"), run("timeout"));
    }

    /**
     * An hour, and timeouts too long to count in nanoseconds (about 292 years
     * and more), which wait indefinitely instead of overflowing into none.
     */
    static Stream<String> timeoutsWithoutEnd() {
        return Stream.of(Duration.ofHours(1), Duration.ofHours(2_562_048), Duration.ofMillis(Long.MAX_VALUE),
                Duration.ofSeconds(Long.MAX_VALUE, 999_999_999)).map(Duration::toString);
    }

    @ParameterizedTest(name = "timeout {0}")
    @MethodSource("timeoutsWithoutEnd")
    void closingFromAnotherThreadEndsAGrabThatWouldWaitLong(String timeout) throws Exception {
        assertEquals(List.of("closed", "grab: flycaptureGrabImage() | flycaptureGrabImage() reported " + CANCELLED
                + ". The camera was closed while the grab waited.", "done"), run("close", timeout));
    }

    @ParameterizedTest(name = "timeout {0}")
    @MethodSource("timeoutsWithoutEnd")
    void anInterruptEndsTheGrabKeepsTheStatusAndLeavesTheCameraUsable(String timeout) throws Exception {
        assertEquals(List.of(
                "grab: flycaptureGrabImage() | flycaptureGrabImage() reported " + CANCELLED
                        + ". The grabbing thread was interrupted.",
                "interrupted: true",
                "again: grab: flycaptureGrabImage() | flycaptureGrabImage() reported " + TIMED_OUT
                        + ". No frame came within 200 ms.",
                "closed", "done"), run("interrupt", timeout));
    }

    @Test
    void aOneShotCallOnAStalledCameraEndsWithTheGrabsLineAfterTheLibrarysTimeout() throws Exception {
        TestFrames.Child child = new ChildRuns(root).run(Map.of("SIMCAM_STALL", "0"), false, 1);
        ChildRuns.assertFailureLine(child, "flycaptureGrabImage()", TIMED_OUT);
    }
}
