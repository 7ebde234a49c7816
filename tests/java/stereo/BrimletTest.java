package stereo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assumptions.assumeFalse;
import static org.junit.jupiter.api.Assumptions.assumeTrue;
import static stereo.TestFrames.COLS;
import static stereo.TestFrames.HSV;
import static stereo.TestFrames.PLANE;
import static stereo.TestFrames.RGB;
import static stereo.TestFrames.ROWS;
import static stereo.TestFrames.SNAPSHOT;
import static stereo.TestFrames.at;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/** Calls in this JVM against the simulated camera's built-in scene. */
class BrimletTest {
    private static final Path LOGGING = Path.of("logging");
    private static final Path SNAPSHOT_FILE = LOGGING.resolve("pic0.ppm");

    private final brimlet camera = new brimlet();

    @BeforeEach
    void emptyLoggingFolder() throws IOException {
        Files.createDirectories(LOGGING);
        try (Stream<Path> files = Files.list(LOGGING)) {
            for (Path file : (Iterable<Path>) files::iterator) {
                Files.delete(file);
            }
        }
    }

    private int[] grab(boolean snapshot, int mode) {
        return camera.cppGrabImage(new int[] {0, 0}, snapshot, mode);
    }

    @Test
    void returnsThreePlanesOfTheVariantsSize() {
        assertEquals(3 * ROWS * COLS, grab(false, RGB).length);
        assertEquals(3 * ROWS * COLS, grab(false, HSV).length);
    }

    @Test
    void builtInScenesTopLeftPatchComesBackExactly() {
        // The simulated camera's default scene starts with a patch stored as
        // blue 10, green 20, red 30; its centre is far from any patch edge.
        int[] planes = grab(false, RGB);
        int row = ROWS / 6;
        int col = COLS / 8;
        assertEquals(30, at(planes, 0, row, col));
        assertEquals(20, at(planes, 1, row, col));
        assertEquals(10, at(planes, 2, row, col));
    }

    /** The HSV planes of these RGB planes, converted here pixel by pixel. */
    private static int[] hsvOf(int[] rgb) {
        int[] hsv = new int[rgb.length];
        for (int i = 0; i < PLANE; i++) {
            int[] pixel = TestFrames.hsv(rgb[i], rgb[PLANE + i], rgb[2 * PLANE + i]);
            hsv[i] = pixel[0];
            hsv[PLANE + i] = pixel[1];
            hsv[2 * PLANE + i] = pixel[2];
        }
        return hsv;
    }

    static int[] modes() {
        return new int[] {
            Integer.MIN_VALUE, Integer.MIN_VALUE + 1, -1, 0, 1, 2, Integer.MAX_VALUE - 1, Integer.MAX_VALUE,
        };
    }

    @ParameterizedTest(name = "mode {0}")
    @MethodSource("modes")
    void modeOneIsRgbAndEveryOtherModeIsHsv(int mode) {
        int[] rgb = grab(false, RGB);
        assertArrayEquals(mode == RGB ? rgb : hsvOf(rgb), grab(false, mode));
    }

    @Test
    void snapshotHoldsTheReturnedRgbPlanes() throws IOException {
        assumeTrue(SNAPSHOT, "variant without snapshots");
        int[] planes = grab(true, RGB);
        TestFrames.Ppm ppm = TestFrames.readPpm(SNAPSHOT_FILE);
        assertEquals(COLS, ppm.width());
        assertEquals(ROWS, ppm.height());
        for (int row = 0; row < ROWS; row++) {
            for (int col = 0; col < COLS; col++) {
                for (int c = 0; c < 3; c++) {
                    assertEquals(at(planes, c, row, col), ppm.channel(row, col, c), "at " + row + "," + col);
                }
            }
        }
        assertArrayEquals(planes, grab(false, RGB), "the snapshot changes nothing in the result");
    }

    @Test
    void everySnapshotRewritesTheSameOneFile() throws IOException {
        assumeTrue(SNAPSHOT, "variant without snapshots");
        grab(true, RGB);
        grab(true, HSV);
        try (Stream<Path> files = Files.list(LOGGING)) {
            assertEquals(List.of(SNAPSHOT_FILE), files.toList());
        }
    }

    @Test
    void noSnapshotIsWrittenWhenNotAskedFor() throws IOException {
        grab(false, RGB);
        assertFalse(Files.exists(SNAPSHOT_FILE));
    }

    @Test
    void aVariantWithoutSnapshotsIgnoresTheFlag() throws IOException {
        assumeFalse(SNAPSHOT, "variant with snapshots");
        assertEquals(3 * ROWS * COLS, grab(true, RGB).length);
        try (Stream<Path> files = Files.list(LOGGING)) {
            assertEquals(0, files.count());
        }
    }

    @Test
    void theHsvOracleGivesTheDocumentedKnownCases() {
        // The comparison above is only as good as TestFrames.hsv: pin it to the
        // documented cases, ties, truncation toward zero and the unfolded 360.
        int[][] cases = {
            {255, 0, 0, 0, 1, 255}, {200, 0, 1, 360, 1, 200}, {0, 255, 0, 120, 1, 255}, {0, 0, 255, 240, 1, 255},
            {200, 200, 100, 60, 0, 200}, {100, 200, 200, 180, 0, 200}, {200, 100, 200, 300, 0, 200},
            {150, 100, 50, 30, 0, 150}, {30, 20, 10, 30, 0, 30}, {10, 20, 30, 210, 0, 30}, {1, 0, 0, 0, 1, 1},
            {255, 0, 255, 300, 1, 255}, {0, 0, 0, 0, 0, 0}, {128, 128, 128, 0, 0, 128}, {255, 255, 255, 0, 0, 255},
        };
        for (int[] c : cases) {
            assertArrayEquals(new int[] {c[3], c[4], c[5]}, TestFrames.hsv(c[0], c[1], c[2]),
                    "r, g, b " + c[0] + ", " + c[1] + ", " + c[2]);
        }
    }
}
