package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static stereo.TestFrames.RGB;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every step a switch of the simulated camera can fail, in a real JVM: the
 * line cppGrabImage prints is exactly the one in tests/failure_lines.txt (the
 * runner names it in brimlet.failureLines), a table written by hand apart
 * from the list the library is built from.
 */
class FailureLinesTest {
    /** {provocation, line} of every row of the table. */
    static List<String[]> table() throws IOException {
        String file = System.getProperty("brimlet.failureLines");
        if (file == null) {
            throw new IllegalStateException("brimlet.failureLines must name tests/failure_lines.txt");
        }
        return Files.readAllLines(Path.of(file)).stream()
                .filter(line -> !line.isEmpty() && !line.startsWith("#"))
                .map(line -> line.split("\t", 2)).toList();
    }

    /** The rows a variable of the simulated camera provokes (all but the library's own allocation). */
    static Stream<Arguments> provokedBySwitch() throws IOException {
        return table().stream().filter(row -> row[0].startsWith("SIMCAM_")).map(row -> Arguments.of(row[0], row[1]));
    }

    @TempDir Path root;

    @Test
    void theTableHoldsSixteenStepsFifteenOfThemProvokedBySwitches() throws IOException {
        assertEquals(16, table().size());
        assertEquals(15, provokedBySwitch().count());
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("provokedBySwitch")
    void theCallPrintsExactlyTheTablesLineAndEndsWithStatusOne(String provocation, String line) throws Exception {
        String[] setting = provocation.split("=", 2);
        TestFrames.Child child = new ChildRuns(root).run(Map.of(setting[0], setting[1]), false, RGB);
        assertEquals(line + "\n", child.out());
        assertEquals(1, child.exitCode(), child.err());
        assertTrue(child.arrays().isEmpty(), "nothing is returned to Java");
        assertNotEquals("", line);
    }
}
