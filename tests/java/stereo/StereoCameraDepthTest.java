package stereo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static stereo.TestFrames.COLS;
import static stereo.TestFrames.RGB;
import static stereo.TestFrames.ROWS;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Depth from an open camera: the built-in scene in this JVM, a scene pair of
 * known disparity in child JVMs, and wrong disparity arrays.
 */
class StereoCameraDepthTest {
    @TempDir Path root;

    @Test
    void theBuiltInSceneIsTwoPointFourMetresAway() {
        try (StereoCamera camera = StereoCamera.open()) {
            assertEquals(COLS / 2.0, camera.focalLengthPixels(), 1e-9, "focal length: half the width");
            assertEquals(0.12, camera.baselineMetres(), 1e-6);
            assertEquals(COLS == 320 ? 64 : 32, camera.disparities());
            int[] planes = new int[3 * ROWS * COLS];
            float[] disparity = new float[ROWS * COLS];
            Arrays.fill(disparity, -1f);
            camera.grabInto(planes, RGB, disparity);
            assertArrayEquals(camera.grab(RGB), planes, "the planes as without disparity (the scene stands still)");
            double[] metres = Arrays.stream(toDoubles(disparity)).filter(d -> !Double.isNaN(d) && d > 0)
                    .map(d -> camera.focalLengthPixels() * camera.baselineMetres() / d).sorted().toArray();
            assertTrue(metres.length >= disparity.length / 2, "most pixels matched: " + metres.length);
            assertEquals(2.4, metres[metres.length / 2], 0.05, "the median depth");
        }
    }

    @Test
    void theRightViewIsTheSecondCamerasViewOfTheFrameGrabbedWithDisparity() {
        try (StereoCamera camera = StereoCamera.open()) {
            int[] left = new int[3 * ROWS * COLS];
            int[] right = new int[3 * ROWS * COLS];
            assertThrows(IllegalStateException.class, () -> camera.rightViewInto(right, RGB), "before any grab");
            camera.grabInto(left, RGB);
            assertThrows(IllegalStateException.class, () -> camera.rightViewInto(right, RGB),
                "after a grab without disparity");
            camera.grabInto(left, RGB, new float[ROWS * COLS]);
            assertThrows(NullPointerException.class, () -> camera.rightViewInto(null, RGB));
            assertThrows(IllegalArgumentException.class, () -> camera.rightViewInto(new int[3], RGB));
            camera.rightViewInto(right, RGB);
            // The second camera sees the scene COLS / 40 pixels further left
            // (8 at 320 columns): between a vertical patch edge and where the
            // right view has it, the two views show the patches either side.
            int shift = COLS / 40;
            int edge = COLS / 4;  // dark brown to its left, red to its right, in the top row of patches
            for (int row = ROWS / 12; row < ROWS / 4; row += 4) {
                int between = row * COLS + edge - shift / 2 - 1;
                assertTrue(left[between] < 60, "the left view's dark brown, row " + row + ": " + left[between]);
                assertTrue(right[between] > 200, "the right view's red, row " + row + ": " + right[between]);
                int inside = row * COLS + COLS / 8;
                assertEquals(left[inside], right[inside - shift], "the same patch, row " + row);
            }
            // In HSV too, from the same kept view.
            int[] hsv = new int[3 * ROWS * COLS];
            camera.rightViewInto(hsv, 2);
            int n = ROWS * COLS;
            for (int i = 0; i < n; i += 97) {
                int[] expected = TestFrames.hsv(right[i], right[n + i], right[2 * n + i]);
                assertArrayEquals(expected, new int[] {hsv[i], hsv[n + i], hsv[2 * n + i]}, "pixel " + i);
            }
        }
    }

    @Test
    void theBuiltInScenesPointsLieOnItsPlaneAroundTheAxis() {
        try (StereoCamera camera = StereoCamera.open()) {
            StereoGeometry geometry = camera.geometry();
            assertEquals(ROWS, geometry.rows());
            assertEquals(COLS, geometry.cols());
            assertEquals(camera.disparities(), geometry.disparities());
            assertEquals(camera.focalLengthPixels(), geometry.focalLengthPixels());
            assertEquals(camera.baselineMetres(), geometry.baselineMetres());
            // The stand-in's axis sits a little below and left of the centre.
            double principalRow = 0.5125 * ROWS - 0.5;
            double principalCol = 0.4875 * COLS - 0.5;
            assertEquals(principalRow, geometry.principalRow(), 1e-3);
            assertEquals(principalCol, geometry.principalCol(), 1e-3);
            float[] disparity = new float[ROWS * COLS];
            camera.grabInto(new int[3 * ROWS * COLS], RGB, disparity);
            float[] xyz = new float[3 * ROWS * COLS];
            float[] depth = new float[ROWS * COLS];
            geometry.pointsInto(disparity, xyz);
            geometry.depthInto(disparity, depth);
            double f = geometry.focalLengthPixels();
            int onPlane = 0;
            for (int row = 0; row < ROWS; row++) {
                for (int col = 0; col < COLS; col++) {
                    int i = row * COLS + col;
                    float x = xyz[3 * i];
                    float y = xyz[3 * i + 1];
                    float z = xyz[3 * i + 2];
                    assertEquals(depth[i], z, "depthInto gives pointsInto's z");
                    if (Float.isNaN(z)) {
                        assertTrue(Float.isNaN(x) && Float.isNaN(y), "all of an unknown point is NaN");
                        continue;
                    }
                    String where = "pixel " + row + ", " + col;
                    // Seen back through the lens, each point lands on its own pixel.
                    assertEquals(col - principalCol, x * f / z, 1e-3, where);
                    assertEquals(row - principalRow, y * f / z, 1e-3, where);
                    if (Math.abs(z - 2.4) <= 0.02 * 2.4) {
                        onPlane++;
                    }
                }
            }
            assertTrue(onPlane >= ROWS * COLS * 7 / 10, "points within 2 % of the plane: " + onPlane);
        }
    }

    @Test
    void anotherPrincipalPointMovesXAndY() throws Exception {
        // SIMCAM_PRINCIPAL_POINT: fractions of the height and width.
        String[][] cases = {{"0.25,0.75", "0.25", "0.75"}, {"1,0", "1", "0"}};
        for (String[] c : cases) {
            List<String> lines = runChild("child-" + c[1], Map.of("SIMCAM_PRINCIPAL_POINT", c[0]));
            String all = c[0] + "\n" + String.join("\n", lines);
            double principalRow = Double.parseDouble(c[1]) * ROWS - 0.5;
            double principalCol = Double.parseDouble(c[2]) * COLS - 0.5;
            double f = Double.parseDouble(lines.get(0).substring("focal ".length()));
            String[] principal = lines.get(5).split(" ");
            assertEquals("principal", principal[0], all);
            assertEquals(principalRow, Double.parseDouble(principal[1]), 1e-3, all);
            assertEquals(principalCol, Double.parseDouble(principal[2]), 1e-3, all);
            List<String> points = lines.subList(6, lines.size());
            assertTrue(points.size() >= (ROWS / 8) * (COLS / 8) / 2, all);
            for (String point : points) {
                String[] v = point.split(" ");
                double z = Double.parseDouble(v[5]);
                assertEquals(Integer.parseInt(v[2]) - principalCol, Double.parseDouble(v[3]) * f / z, 1e-3, point);
                assertEquals(Integer.parseInt(v[1]) - principalRow, Double.parseDouble(v[4]) * f / z, 1e-3, point);
            }
        }
    }

    @Test
    void aBadPrincipalPointFailsTheOpenWithItsOwnText() throws Exception {
        List<String> lines = runChild(Map.of("SIMCAM_PRINCIPAL_POINT", "0.5;0.5"));
        assertEquals(List.of("failed triclopsGetDefaultContextFromFile() | triclopsGetDefaultContextFromFile() reported "
                + "SIMCAM_PRINCIPAL_POINT is not <row>,<col> with each a fraction of the image from 0 to 1 (0.5,0.5 "
                + "is the centre)."), lines);
    }

    @Test
    void wrongArraysAreRefusedWithoutTouchingThem() {
        try (StereoCamera camera = StereoCamera.open()) {
            int[] planes = new int[3 * ROWS * COLS];
            for (int length : new int[] {0, ROWS * COLS - 1, ROWS * COLS + 1}) {
                float[] wrong = new float[length];
                Arrays.fill(wrong, 5f);
                assertThrows(IllegalArgumentException.class, () -> camera.grabInto(planes, RGB, wrong));
                for (float d : wrong) {
                    assertEquals(5f, d);
                }
            }
            assertThrows(NullPointerException.class, () -> camera.grabInto(null, RGB, new float[ROWS * COLS]));
            camera.grabInto(planes, RGB, null);  // no disparity asked for
        }
    }

    @Test
    void theConfidenceIsZeroWhereNotMeasuredAndLeavesTheDisparityAsItIs() {
        // The built-in scene, and a single pixel, which nothing can be matched by.
        int[][] sizes = {{ROWS, COLS}, {1, 1}};
        for (int[] size : sizes) {
            int pixels = size[0] * size[1];
            String where = size[0] + " x " + size[1];
            try (StereoCamera camera = StereoCamera.open(size[0], size[1])) {
                int[] planesAlone = new int[3 * pixels];
                float[] alone = new float[pixels];
                camera.grabInto(planesAlone, RGB, alone);
                // The scene stands still: the next frame is the same.
                int[] planes = new int[3 * pixels];
                float[] disparity = new float[pixels];
                byte[] confidence = new byte[pixels];
                Arrays.fill(confidence, (byte) -1);  // no confidence: every element must be written
                camera.grabInto(planes, RGB, disparity, confidence);
                assertArrayEquals(planesAlone, planes, where + ": the planes as without confidence");
                assertArrayEquals(alone, disparity, where + ": the disparity as without confidence");
                int nan = 0;
                int measured = 0;
                for (int i = 0; i < pixels; i++) {
                    assertTrue(confidence[i] >= 0 && confidence[i] <= 100, where + " pixel " + i + ": " + confidence[i]);
                    if (Float.isNaN(disparity[i])) {
                        assertEquals(0, confidence[i], where + " pixel " + i + " has no disparity");
                        nan++;
                    }
                    measured += confidence[i] > 0 ? 1 : 0;
                }
                if (pixels == 1) {
                    assertEquals(1, nan, "the case meant to check the confidence of NaN");
                } else {
                    assertTrue(measured > 0, "the scene's patch edges are measured");
                }
            }
        }
    }

    @Test
    void wrongConfidenceArraysAreRefusedWithoutTouchingAnything() {
        int pixels = ROWS * COLS;
        record Case(Class<? extends Throwable> expected, int[] planes, float[] disparity, byte[] confidence) {}
        List<Case> cases = List.of(
                new Case(NullPointerException.class, new int[3 * pixels], new float[pixels], null),
                new Case(NullPointerException.class, new int[3 * pixels], null, new byte[pixels]),
                new Case(NullPointerException.class, null, new float[pixels], new byte[pixels]),
                new Case(IllegalArgumentException.class, new int[3 * pixels], new float[pixels], new byte[0]),
                new Case(IllegalArgumentException.class, new int[3 * pixels], new float[pixels], new byte[pixels - 1]),
                new Case(IllegalArgumentException.class, new int[3 * pixels], new float[pixels], new byte[pixels + 1]),
                new Case(IllegalArgumentException.class, new int[3 * pixels], new float[pixels - 1], new byte[pixels]),
                new Case(IllegalArgumentException.class, new int[3 * pixels + 1], new float[pixels], new byte[pixels]));
        try (StereoCamera camera = StereoCamera.open()) {
            for (Case c : cases) {
                if (c.planes() != null) {
                    Arrays.fill(c.planes(), 5);
                }
                if (c.disparity() != null) {
                    Arrays.fill(c.disparity(), 5f);
                }
                if (c.confidence() != null) {
                    Arrays.fill(c.confidence(), (byte) 5);
                }
                Throwable thrown = assertThrows(c.expected(),
                        () -> camera.grabInto(c.planes(), RGB, c.disparity(), c.confidence()));
                assertTrue(thrown.getMessage().startsWith("StereoCamera.grabInto: "), thrown.getMessage());
                if (c.planes() != null) {
                    assertTrue(Arrays.stream(c.planes()).allMatch(v -> v == 5), "planes untouched: " + thrown);
                }
                if (c.disparity() != null) {
                    for (float d : c.disparity()) {
                        assertEquals(5f, d, "disparity untouched: " + thrown);
                    }
                }
                if (c.confidence() != null) {
                    for (byte b : c.confidence()) {
                        assertEquals(5, b, "confidence untouched: " + thrown);
                    }
                }
            }
            assertEquals(-1, camera.timestampMicros(), "no frame grabbed");
        }
    }

    /** Writes a textured pair whose right view is the left shifted by `shift` columns; returns the env. */
    private Map<String, String> scenePair(int width, int height, int shift) throws Exception {
        // Random blocks of 4 x 4 pixels, so that the texture survives resampling.
        // A point at column x of the left view is at x - shift in the right one.
        Random random = new Random(7);
        int blocksAcross = (width + shift) / 4 + 1;
        int[] texture = new int[blocksAcross * (height / 4 + 1)];
        for (int i = 0; i < texture.length; i++) {
            texture[i] = random.nextInt(256);
        }
        byte[] left = new byte[3 * width * height];
        byte[] right = new byte[3 * width * height];
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int l = texture[(y / 4) * blocksAcross + x / 4];
                int r = texture[(y / 4) * blocksAcross + (x + shift) / 4];
                for (int c = 0; c < 3; c++) {
                    left[3 * (y * width + x) + c] = (byte) (l * (c + 1));
                    right[3 * (y * width + x) + c] = (byte) (r * (c + 1));
                }
            }
        }
        Path leftFile = root.resolve("left.ppm");
        Path rightFile = root.resolve("right.ppm");
        TestFrames.writePpm(leftFile, width, height, left);
        TestFrames.writePpm(rightFile, width, height, right);
        return Map.of("SIMCAM_SCENE", leftFile.toString(), "SIMCAM_SCENE_RIGHT", rightFile.toString());
    }

    private List<String> runChild(Map<String, String> env) throws Exception {
        return runChild("child", env);
    }

    /** Runs ChildDepth in a sandbox of its own under root/name. */
    private List<String> runChild(String name, Map<String, String> env) throws Exception {
        ChildRuns sandbox = new ChildRuns(root.resolve(name));
        Path lines = root.resolve(name + "-lines.txt");
        Map<String, String> all = new HashMap<>(env);
        all.put("TMPDIR", sandbox.tmp.toString());
        TestFrames.Jvm jvm = TestFrames.runJvm(sandbox.work, all, List.of(), ChildDepth.class,
                List.of(lines.toString()));
        ChildRuns.assertNoNativeTrouble(new TestFrames.Child(jvm.exitCode(), jvm.out(), jvm.err(), List.of()));
        assertEquals(0, jvm.exitCode(), jvm.err());
        assertEquals("", jvm.out(), "nothing printed");
        return Files.readAllLines(lines);
    }

    @Test
    void aScenePairGivesItsDisparityAtTheRectifiedSize() throws Exception {
        // A 640-wide pair shifted by 24 columns is 12 columns apart at 320.
        int sceneWidth = 2 * COLS;
        int shift = 24;
        List<String> lines = runChild(scenePair(sceneWidth, 2 * ROWS, shift));
        assertEquals("disparities " + (COLS == 320 ? 64 : 32), lines.get(2), String.join("\n", lines));
        int matched = Integer.parseInt(lines.get(3).substring("matched ".length()));
        assertTrue(matched >= 90, String.join("\n", lines));
        double median = Double.parseDouble(lines.get(4).substring("median ".length()));
        assertEquals(shift * (double) COLS / sceneWidth, median, 0.25, String.join("\n", lines));
    }

    @Test
    void aRightViewOfAnotherSizeIsOneFailure() throws Exception {
        Map<String, String> env = new HashMap<>(scenePair(2 * COLS, 2 * ROWS, 8));
        Path small = root.resolve("small.ppm");
        TestFrames.writePpm(small, 16, 16, new byte[3 * 16 * 16]);
        env.put("SIMCAM_SCENE_RIGHT", small.toString());
        List<String> lines = runChild(env);
        assertEquals(1, lines.size(), String.join("\n", lines));
        assertTrue(lines.get(0).startsWith("failed flycaptureInitialize() | flycaptureInitialize() reported "),
                lines.get(0));
        assertTrue(lines.get(0).contains("SIMCAM_SCENE_RIGHT"), lines.get(0));
    }

    private static double[] toDoubles(float[] values) {
        double[] doubles = new double[values.length];
        for (int i = 0; i < values.length; i++) {
            doubles[i] = values[i];
        }
        return doubles;
    }
}
