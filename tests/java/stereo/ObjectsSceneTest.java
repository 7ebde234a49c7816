package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static stereo.TestFrames.COLS;
import static stereo.TestFrames.ROWS;

import java.util.Arrays;
import org.junit.jupiter.api.Test;

/**
 * The simulated camera's second built-in scene (run with
 * SIMCAM_BUILTIN_SCENE=objects): each box and the wall at its documented
 * depth, in its documented colour, where the README says it is.
 */
class ObjectsSceneTest {
    /**
     * A region inside one surface, in pixels of the 640 x 480 scene (scaled
     * to the frame), away from its edges and from what hides it.
     */
    private record Region(String name, int channel, int left, int right, int top, int bottom, double metres) {}

    /** Channel -1: the grey wall, every channel above 0. */
    private static final Region[] REGIONS = {
        new Region("red box", 0, 100, 180, 295, 396, 1.2),
        new Region("green box", 1, 310, 410, 225, 336, 1.92),
        new Region("blue box", 2, 430, 550, 160, 296, 3.2),
        new Region("wall", -1, 100, 600, 20, 120, 4.8),
    };

    @Test
    void everySurfaceStandsAtItsDepthInItsColour() {
        try (StereoCamera camera = StereoCamera.open()) {
            int plane = ROWS * COLS;
            int[] rgb = new int[3 * plane];
            float[] disparity = new float[plane];
            byte[] confidence = new byte[plane];
            camera.grabInto(rgb, brimlet.RGB, disparity, confidence);
            int[] hsv = camera.grab(brimlet.HSV);
            double focalBaseline = camera.focalLengthPixels() * camera.baselineMetres();
            double scale = COLS / 640.0;
            for (Region region : REGIONS) {
                int top = (int) Math.ceil(region.top() * scale);
                int bottom = (int) (region.bottom() * scale);
                int left = (int) Math.ceil(region.left() * scale);
                int right = (int) (region.right() * scale);
                float[] measured = new float[(bottom - top) * (right - left)];
                int count = 0;
                for (int row = top; row < bottom; row++) {
                    for (int col = left; col < right; col++) {
                        int i = row * COLS + col;
                        String where = region.name() + " at row " + row + ", column " + col;
                        if (region.channel() < 0) {
                            for (int c = 0; c < 3; c++) {
                                assertTrue(rgb[c * plane + i] > 0, where + ": grey, every channel above 0");
                            }
                            assertEquals(0, hsv[plane + i], where + ": saturation");
                        } else {
                            for (int c = 0; c < 3; c++) {
                                int value = rgb[c * plane + i];
                                assertTrue(c == region.channel() ? value > 0 : value == 0,
                                    where + ": channel " + c + " is " + value);
                            }
                            assertEquals(120 * region.channel(), hsv[i], where + ": hue");
                            assertEquals(1, hsv[plane + i], where + ": saturation");
                        }
                        if (confidence[i] > 0) {
                            measured[count++] = disparity[i];
                        }
                    }
                }
                assertTrue(count >= measured.length / 2,
                    region.name() + ": most pixels measured, not " + count + " of " + measured.length);
                Arrays.sort(measured, 0, count);
                double metres = focalBaseline / measured[count / 2];
                assertEquals(region.metres(), metres, 0.03 * region.metres(),
                    region.name() + ": the median depth (disparity " + measured[count / 2] + " px)");
            }
        }
    }
}
