package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * An open camera in child JVMs with SIMCAM_* variables: every failing step
 * becomes a StereoCameraException with its label, nothing is printed, the
 * process goes on and the camera can be opened again.
 */
class StereoCameraFailureTest {
    private static final Set<String> GRAB_STEPS = Set.of("flycaptureGrabImage2", "flycapturePrepareStereoImage",
            "triclopsBuildPackedTriclopsInput", "triclopsRectifyPackedColorImage");
    private static final Set<String> CLOSE_STEPS =
            Set.of("flycaptureStop", "flycaptureDestroyContext", "triclopsDestroyContext");

    @TempDir Path root;

    /** How a ChildStream run ended and the lines it wrote. */
    record Run(int exitCode, String out, String err, List<String> lines) {}

    private Run run(Map<String, String> env, int cycles, int grabs, boolean oneShot) throws Exception {
        ChildRuns sandbox = new ChildRuns(root);
        Path lines = root.resolve("lines.txt");
        Map<String, String> all = new java.util.HashMap<>(env);
        all.put("TMPDIR", sandbox.tmp.toString());
        TestFrames.Jvm jvm = TestFrames.runJvm(sandbox.work, all, List.of(), ChildStream.class,
                List.of(lines.toString(), Integer.toString(cycles), Integer.toString(grabs),
                        Boolean.toString(oneShot)));
        ChildRuns.assertNoNativeTrouble(new TestFrames.Child(jvm.exitCode(), jvm.out(), jvm.err(), List.of()));
        assertEquals(Set.of(), ChildRuns.tree(sandbox.tmp), "files left in TMPDIR");
        return new Run(jvm.exitCode(), jvm.out(), jvm.err(), Files.exists(lines) ? Files.readAllLines(lines) : List.of());
    }

    /** Every checked operation of the libraries, failing on its first call in the process. */
    static Stream<Arguments> checkedOperations() {
        return Arrays.stream(StepLabels.STEPS).filter(step -> !step[0].isEmpty())
                .map(step -> Arguments.of(step[0], step[1]));
    }

    private static String phaseOf(String operation) {
        return GRAB_STEPS.contains(operation) ? "grab 1" : CLOSE_STEPS.contains(operation) ? "close" : "open";
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("checkedOperations")
    void aFailingStepThrowsItsLabelAndTheProcessGoesOn(String operation, String label) throws Exception {
        Run child = run(Map.of("SIMCAM_FAIL", operation + "@1"), 2, 3, true);
        assertEquals("", child.out(), "nothing printed");
        assertEquals(0, child.exitCode(), child.err());
        List<String> lines = child.lines();
        // A failure in close still closed the camera: cycle 1 grabbed all its frames.
        int reopened = CLOSE_STEPS.contains(operation) ? 2 : 1;
        assertEquals(3 + reopened, lines.size(), lines.toString());
        assertEquals("cycle 1 " + phaseOf(operation) + ": " + label + " | " + label + " reported "
                + ChildRuns.INJECTED + ".", lines.get(0));
        assertEquals(List.of("cycle 2 stamps: 66667 66667", "oneshot " + 3 * TestFrames.PLANE, "done"),
                lines.subList(reopened, 3 + reopened).stream().map(StereoCameraFailureTest::roundStamps).toList());
        if (reopened == 2) {
            assertEquals("cycle 1 stamps: 66667 66667", roundStamps(lines.get(1)));
        }
    }

    @Test
    void aCameraFailingOnItsFifthGrabThrowsThereAndOpensAgain() throws Exception {
        Run child = run(Map.of("SIMCAM_FAIL", "flycaptureGrabImage2@5"), 2, 6, true);
        assertEquals("", child.out());
        assertEquals(0, child.exitCode(), child.err());
        String label = StepLabels.of("flycaptureGrabImage2");
        assertEquals(List.of("cycle 1 grab 5: " + label + " | " + label + " reported " + ChildRuns.INJECTED + ".",
                "cycle 2 stamps: 66667 66667 66667 66667 66667", "oneshot " + 3 * TestFrames.PLANE, "done"),
                child.lines().stream().map(StereoCameraFailureTest::roundStamps).toList());
    }

    @Test
    void anUnknownCameraModelFailsEveryOpenWithTheLineCppGrabImagePrints() throws Exception {
        Map<String, String> env = Map.of("SIMCAM_MODEL", "13");
        TestFrames.Child oneShot = new ChildRuns(root.resolve("one-shot")).run(env, false, TestFrames.RGB);
        assertEquals(1, oneShot.exitCode());
        String line = oneShot.out();
        assertTrue(line.startsWith("ERROR: triclopsCheckCameraModel() reported ") && line.endsWith(".\n"), line);
        String message = line.substring("ERROR: ".length(), line.length() - 1);

        Run child = run(env, 2, 1, false);
        assertEquals("", child.out());
        assertEquals(0, child.exitCode(), child.err());
        assertEquals(List.of("cycle 1 open: triclopsCheckCameraModel() | " + message,
                "cycle 2 open: triclopsCheckCameraModel() | " + message, "done"), child.lines());
    }

    @Test
    void aPacedCameraStampsItsFramesWholeFramePeriodsApart() throws Exception {
        // A paced camera runs in real time: a grab gets the newest frame, so a
        // slow caller skips frames; every stamp is still a whole number of
        // periods after the one before.
        double period = 1e6 / 30;
        Run child = run(Map.of("SIMCAM_FRAME_RATE", "30"), 1, 8, false);
        assertEquals(0, child.exitCode(), child.err());
        assertEquals(2, child.lines().size(), child.lines().toString());
        String[] stamps = child.lines().get(0).replace("cycle 1 stamps: ", "").split(" ");
        assertEquals(7, stamps.length, child.lines().get(0));
        for (String stamp : stamps) {
            double periods = Long.parseLong(stamp) / period;
            assertTrue(Math.round(periods) >= 1 && Math.abs(periods - Math.round(periods)) * period <= 1.0,
                    "a difference of " + stamp + " us is not a whole number of periods");
        }
    }

    /** Stamps a microsecond off a 15 fps period (the clock's rounding) written as the period, rounded. */
    private static String roundStamps(String line) {
        return roundStamps(line, 1e6 / 15);
    }

    private static String roundStamps(String line, double period) {
        if (!line.contains(" stamps:")) {
            return line;
        }
        String[] parts = line.split(": ?", 2);
        List<String> stamps = new ArrayList<>();
        for (String stamp : parts[1].trim().split(" ")) {
            long difference = Long.parseLong(stamp);
            stamps.add(Math.abs(difference - period) <= 1.0 ? Long.toString(Math.round(period)) : stamp);
        }
        return parts[0] + ": " + String.join(" ", stamps);
    }
}
