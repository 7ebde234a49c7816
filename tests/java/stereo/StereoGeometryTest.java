package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * StereoGeometry on its own: the 3-D point of each pixel against the camera
 * frame's formulas, NaN where nothing is known, wrong arrays refused before
 * anything is written, its argument checks, equality and text.
 */
class StereoGeometryTest {
    /** 3 x 4 pixels, the axis off the centre by different amounts across and down. */
    private static final StereoGeometry GEOMETRY = StereoGeometry.of(3, 4, 16, 2.0, 0.25, 2.5, 0.5);

    @Test
    void eachPixelsPointFollowsItsOffsetFromTheAxis() {
        // {row, col, disparity, x, y, z}: z = 2 x 0.5 / d, x = (col - 2.5) z / 2, y = (row - 0.25) z / 2.
        double nan = Double.NaN;
        double[][] cases = {
            {0, 0, 1, -1.25, -0.125, 1},
            {0, 3, 2, 0.125, -0.0625, 0.5},
            {2, 1, 0.5, -1.5, 1.75, 2},
            {1, 2, 4, -0.0625, 0.09375, 0.25},
            {2, 2, nan, nan, nan, nan},
            {1, 1, 0, nan, nan, nan},
            {0, 1, -0.0, nan, nan, nan},
            {1, 3, -3, nan, nan, nan},
            {0, 2, Double.NEGATIVE_INFINITY, nan, nan, nan},
        };
        float[] disparity = new float[12];
        Arrays.fill(disparity, 1f);
        for (double[] c : cases) {
            disparity[(int) c[0] * 4 + (int) c[1]] = (float) c[2];
        }
        float[] xyz = new float[36];
        float[] depth = new float[12];
        GEOMETRY.pointsInto(disparity, xyz);
        GEOMETRY.depthInto(disparity, depth);
        for (double[] c : cases) {
            int i = (int) c[0] * 4 + (int) c[1];
            String where = "pixel " + (int) c[0] + ", " + (int) c[1] + " at disparity " + c[2];
            assertEquals((float) c[3], xyz[3 * i], ulp(c[3]), where + ": x");
            assertEquals((float) c[4], xyz[3 * i + 1], ulp(c[4]), where + ": y");
            assertEquals((float) c[5], xyz[3 * i + 2], ulp(c[5]), where + ": z");
            assertEquals(xyz[3 * i + 2], depth[i], where + ": depth");
        }
    }

    @Test
    void disparitiesThatGiveNoFinitePointGiveNaNInBoth() {
        // At pixel (0, 0) of GEOMETRY, f x B = 1: z = 1 / d, x = -1.25 z, y = -0.125 z.
        float nan = Float.NaN;
        float subnormalOverflowingX = 2.95e-39f;  // z = 3.39e38, a float; x = -4.2e38 is not
        // {disparity, whether pointsInto gives a point, whether depthInto gives a depth}
        Object[][] cases = {
            {0f, false, false},
            {-0f, false, false},
            {-1f, false, false},
            {nan, false, false},
            {Float.POSITIVE_INFINITY, false, false},   // was a point at z = 0
            {Float.NEGATIVE_INFINITY, false, false},
            {Float.MIN_VALUE, false, false},           // was z = +Infinity
            {1e-39f, false, false},                    // z = 1e39 overflows a float
            {subnormalOverflowingX, false, true},
            {Float.MIN_NORMAL, true, true},            // z = 8.5e37, x = -1.06e38
            {0.5f, true, true},
            {1f, true, true},
            {64f, true, true},
            {Float.MAX_VALUE, true, true},             // z = 2.9e-39, tiny but not 0
        };
        for (Object[] c : cases) {
            float d = (float) c[0];
            float[] xyz = new float[36];
            float[] depth = new float[12];
            float[] disparity = new float[12];
            Arrays.fill(disparity, 1f);
            disparity[0] = d;
            GEOMETRY.pointsInto(disparity, xyz);
            GEOMETRY.depthInto(disparity, depth);
            String where = "disparity " + d;
            double z = 1.0 / d;
            if ((boolean) c[1]) {
                assertEquals((float) (-1.25 * z), xyz[0], ulp(-1.25 * z), where + ": x");
                assertEquals((float) (-0.125 * z), xyz[1], ulp(-0.125 * z), where + ": y");
                assertEquals((float) z, xyz[2], ulp(z), where + ": z");
                assertTrue(xyz[2] > 0, where + ": z above 0");
            } else {
                assertTrue(Float.isNaN(xyz[0]) && Float.isNaN(xyz[1]) && Float.isNaN(xyz[2]),
                        where + ": no point, not " + xyz[0] + ", " + xyz[1] + ", " + xyz[2]);
            }
            if ((boolean) c[2]) {
                assertEquals((float) z, depth[0], ulp(z), where + ": depth");
            } else {
                assertTrue(Float.isNaN(depth[0]), where + ": no depth, not " + depth[0]);
            }
            // The next pixel, at disparity 1, is untouched by its neighbour.
            assertEquals(1f, depth[1], where);
        }
        // A huge disparity whose depth underflows to 0 is no point either.
        StereoGeometry shortBase = StereoGeometry.of(1, 1, 16, 1e-3, 0, 0, 1e-5);
        float[] xyz = new float[3];
        float[] depth = new float[1];
        shortBase.pointsInto(new float[] {Float.MAX_VALUE}, xyz);
        shortBase.depthInto(new float[] {Float.MAX_VALUE}, depth);
        assertTrue(Float.isNaN(xyz[2]) && Float.isNaN(depth[0]), "depth 3e-47 rounded to " + xyz[2] + ", " + depth[0]);
        shortBase.pointsInto(new float[] {1f}, xyz);
        shortBase.depthInto(new float[] {1f}, depth);
        assertEquals(1e-8f, xyz[2], Math.ulp(1e-8f));
        assertEquals(xyz[2], depth[0]);
    }

    /** One float step of the expected value; NaN and infinities must match exactly. */
    private static float ulp(double expected) {
        float value = (float) expected;
        return Float.isFinite(value) ? Math.ulp(value) : 0f;
    }

    @Test
    void wrongArraysAreRefusedAndNothingIsWritten() {
        record Call(String what, Class<? extends Exception> thrown, float[] disparity, float[] out, boolean points) {}
        List<Call> calls = List.of(
                new Call("points, null disparity", NullPointerException.class, null, new float[36], true),
                new Call("points, null xyz", NullPointerException.class, new float[12], null, true),
                new Call("points, short disparity", IllegalArgumentException.class, new float[11], new float[36], true),
                new Call("points, long disparity", IllegalArgumentException.class, new float[13], new float[36], true),
                new Call("points, xyz of one a pixel", IllegalArgumentException.class, new float[12], new float[12],
                        true),
                new Call("points, long xyz", IllegalArgumentException.class, new float[12], new float[37], true),
                new Call("depth, null disparity", NullPointerException.class, null, new float[12], false),
                new Call("depth, null metres", NullPointerException.class, new float[12], null, false),
                new Call("depth, short disparity", IllegalArgumentException.class, new float[11], new float[12], false),
                new Call("depth, metres of three a pixel", IllegalArgumentException.class, new float[12],
                        new float[36], false),
                new Call("depth, short metres", IllegalArgumentException.class, new float[12], new float[11], false));
        for (Call call : calls) {
            if (call.disparity() != null) {
                Arrays.fill(call.disparity(), 1f);
            }
            if (call.out() != null) {
                Arrays.fill(call.out(), 7f);
            }
            Exception e = assertThrows(call.thrown(), () -> {
                if (call.points()) {
                    GEOMETRY.pointsInto(call.disparity(), call.out());
                } else {
                    GEOMETRY.depthInto(call.disparity(), call.out());
                }
            }, call.what());
            assertTrue(e.getMessage().startsWith("StereoGeometry."), e.getMessage());
            if (call.out() != null) {
                for (float v : call.out()) {
                    assertEquals(7f, v, call.what() + ": nothing written");
                }
            }
        }
    }

    @Test
    void argumentsOutOfRangeAreRefused() {
        double nan = Double.NaN;
        double inf = Double.POSITIVE_INFINITY;
        // {rows, cols, disparities, focal, principal row, principal col, baseline}
        double[][] bad = {
            {0, 4, 16, 2, 0, 0, 0.5},
            {3, 0, 16, 2, 0, 0, 0.5},
            {46341, 46341, 16, 2, 0, 0, 0.5},  // 3 x rows x cols past an array's length
            {3, 4, 0, 2, 0, 0, 0.5},
            {3, 4, 16, 0, 0, 0, 0.5},
            {3, 4, 16, -2, 0, 0, 0.5},
            {3, 4, 16, nan, 0, 0, 0.5},
            {3, 4, 16, inf, 0, 0, 0.5},
            {3, 4, 16, 2, 0, 0, 0},
            {3, 4, 16, 2, 0, 0, nan},
            {3, 4, 16, 2, 0, 0, inf},
            {3, 4, 16, -inf, 0, 0, 0.5},
            {3, 4, 16, -0.0, 0, 0, 0.5},
            {3, 4, 16, 2, 0, 0, -0.5},
            // Subnormal: 1 / f overflows.
            {3, 4, 16, Double.MIN_VALUE, 0, 0, 0.5},
            {3, 4, 16, Double.MIN_NORMAL / 2, 0, 0, 1},
            {3, 4, 16, 2, 0, 0, Double.MIN_VALUE},
            // f x B overflows or underflows.
            {3, 4, 16, 1e200, 0, 0, 1e200},
            {3, 4, 16, 1e-200, 0, 0, 1e-200},
            {3, 4, 16, 2, -0.51, 0, 0.5},
            {3, 4, 16, 2, 2.51, 0, 0.5},
            {3, 4, 16, 2, 0, -0.51, 0.5},
            {3, 4, 16, 2, 0, 3.51, 0.5},
            {3, 4, 16, 2, nan, 0, 0.5},
            {3, 4, 16, 2, 0, nan, 0.5},
        };
        for (double[] v : bad) {
            assertThrows(IllegalArgumentException.class, () -> StereoGeometry.of((int) v[0], (int) v[1], (int) v[2],
                    v[3], v[4], v[5], v[6]), Arrays.toString(v));
        }
        // The smallest and largest normal calibrations are taken.
        assertEquals(Double.MIN_NORMAL, StereoGeometry.of(3, 4, 16, Double.MIN_NORMAL, 0, 0, 1).focalLengthPixels());
        assertEquals(Double.MAX_VALUE, StereoGeometry.of(3, 4, 16, 1, 0, 0, Double.MAX_VALUE).baselineMetres());
        // The outer edges of the image are still in it.
        StereoGeometry edges = StereoGeometry.of(3, 4, 1, 2, -0.5, 3.5, 0.5);
        assertEquals(-0.5, edges.principalRow());
        assertEquals(3.5, edges.principalCol());
    }

    @Test
    void equalGeometriesAreEqualAndTellTheirValues() {
        StereoGeometry same = StereoGeometry.of(3, 4, 16, 2.0, 0.25, 2.5, 0.5);
        assertEquals(GEOMETRY, same);
        assertEquals(GEOMETRY.hashCode(), same.hashCode());
        List<StereoGeometry> others = List.of(StereoGeometry.of(4, 4, 16, 2.0, 0.25, 2.5, 0.5),
                StereoGeometry.of(3, 5, 16, 2.0, 0.25, 2.5, 0.5), StereoGeometry.of(3, 4, 32, 2.0, 0.25, 2.5, 0.5),
                StereoGeometry.of(3, 4, 16, 2.5, 0.25, 2.5, 0.5), StereoGeometry.of(3, 4, 16, 2.0, 2.5, 0.25, 0.5),
                StereoGeometry.of(3, 4, 16, 2.0, 0.25, 1.5, 0.5), StereoGeometry.of(3, 4, 16, 2.0, 0.25, 2.5, 0.25));
        for (StereoGeometry other : others) {
            assertNotEquals(GEOMETRY, other, other.toString());
        }
        assertNotEquals(GEOMETRY, null);
        assertNotEquals(GEOMETRY, "StereoGeometry");
        assertEquals("StereoGeometry[rows=3, cols=4, disparities=16, focalLengthPixels=2.0, principalRow=0.25, "
                + "principalCol=2.5, baselineMetres=0.5]", GEOMETRY.toString());
    }
}
