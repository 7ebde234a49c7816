package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;
import static stereo.TestFrames.RGB;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * What one grab returns belongs to one frame (run with
 * SIMCAM_BUILTIN_SCENE=moving, with and without SIMCAM_FRAME_RATE): the red
 * box stands at another column and depth in each phase of its loop, so the
 * planes, the disparity, the confidence, the time stamp and the right view
 * of a grab each say which phase they were made from, and all must say the
 * same.  A disparity, confidence or view left over from the previous frame
 * names the previous phase.
 */
class MovingSceneTest {
    /** The loop as the README gives it: the box's left column and disparity at 640 columns. */
    private static final int[][] PHASES = {
        {40, 24}, {140, 30}, {260, 36}, {380, 42}, {480, 46}, {300, 40}, {190, 34}, {90, 28},
    };
    /** The camera's clock when the first context of the process is made. */
    private static final long CLOCK_START_MICROS = 1_283_417_519L;
    private static final int GRABS = 20;

    /** The box of a phase at the opened width: columns [left, right), rows [top, bottom), left view. */
    private record Box(double left, double right, double top, double bottom, double disparity) {
        static Box of(int phase, int cols) {
            double scale = cols / 640.0;
            int disparity = PHASES[phase][1];
            int side = 3 * disparity;
            int bottom = 246 + 5 * disparity;
            return new Box(PHASES[phase][0] * scale, (PHASES[phase][0] + side) * scale, (bottom - side) * scale,
                bottom * scale, disparity * scale);
        }

        double centreCol(boolean rightView) {
            return (left + right) / 2 - 0.5 - (rightView ? disparity : 0);
        }

        double centreRow() {
            return (top + bottom) / 2 - 0.5;
        }
    }

    static Stream<Arguments> runs() {
        return Stream.of(Arguments.of(240, 320, true), Arguments.of(240, 320, false), Arguments.of(480, 640, true),
            Arguments.of(480, 640, false));
    }

    @ParameterizedTest(name = "{0} x {1}, confidence {2}")
    @MethodSource("runs")
    void everyPartOfAGrabShowsTheSamePhase(int rows, int cols, boolean withConfidence) {
        double period = 1e6 / frameRate();
        int pixels = rows * cols;
        List<Integer> seen = new ArrayList<>();
        long previous = -1;
        try (StereoCamera camera = StereoCamera.open(rows, cols)) {
            int[] planes = new int[3 * pixels];
            int[] right = new int[3 * pixels];
            float[] disparity = new float[pixels];
            byte[] confidence = withConfidence ? new byte[pixels] : null;
            for (int grab = 0; grab < GRABS; grab++) {
                if (withConfidence) {
                    camera.grabInto(planes, RGB, disparity, confidence);
                } else {
                    camera.grabInto(planes, RGB, disparity);
                }
                camera.rightViewInto(right, RGB);
                String where = rows + " x " + cols + ", grab " + grab;
                double frames = (camera.timestampMicros() - CLOCK_START_MICROS) / period;
                long number = Math.round(frames);
                assertEquals(number, frames, 1e-3, where + ": a stamp a whole number of frame periods from the start");
                // Unpaced, every grab gets the next frame; paced, a grab may miss some.
                assertTrue(paced() ? number > previous : previous < 0 || number == previous + 1,
                    where + ": frame " + number + " after frame " + previous);
                previous = number;
                int phase = (int) (number % PHASES.length);
                assertEquals(phase, boxSeenIn(planes, rows, cols, false), where + ": the planes' phase");
                assertEquals(phase, boxSeenIn(right, rows, cols, true), where + ": the right view's phase");
                assertEquals(phase, boxMeasuredIn(disparity, confidence, rows, cols), where + ": the disparity's phase");
                if (withConfidence) {
                    assertEquals(phase, boxOutlinedIn(confidence, rows, cols), where + ": the confidence's phase");
                }
                seen.add(phase);
            }
        }
        // A stale part can only show where consecutive frames differ.
        int changes = 0;
        for (int i = 1; i < seen.size(); i++) {
            changes += seen.get(i).equals(seen.get(i - 1)) ? 0 : 1;
        }
        assertTrue(changes > 0, "the phases seen changed from grab to grab: " + seen);
    }

    private static boolean paced() {
        String rate = System.getenv("SIMCAM_FRAME_RATE");
        return rate != null && !rate.isEmpty() && Double.parseDouble(rate) > 0;
    }

    /** SIMCAM_FRAME_RATE, or the 15 frames per second whose stamps an unpaced camera gives. */
    private static double frameRate() {
        return paced() ? Double.parseDouble(System.getenv("SIMCAM_FRAME_RATE")) : 15.0;
    }

    /**
     * The phase whose box is where the view's red pixels are (red above 0,
     * green and blue 0: only the red box is coloured so): their median row
     * and column within two pixels (at 320 columns) of the box's centre.
     * Medians, as a barrel lens repeats the sensor's edge in the corners of
     * the rectified view, where the nearest box reaches.
     */
    private static int boxSeenIn(int[] planes, int rows, int cols, boolean rightView) {
        int pixels = rows * cols;
        int[] redRows = new int[pixels];
        int[] redCols = new int[pixels];
        int count = 0;
        for (int row = 0; row < rows; row++) {
            for (int col = 0; col < cols; col++) {
                int i = row * cols + col;
                if (planes[i] > 0 && planes[pixels + i] == 0 && planes[2 * pixels + i] == 0) {
                    redRows[count] = row;
                    redCols[count++] = col;
                }
            }
        }
        String view = rightView ? "right view" : "left view";
        assertTrue(count > 0, "no red pixel in the " + view);
        Arrays.sort(redRows, 0, count);
        Arrays.sort(redCols, 0, count);
        double row = (redRows[(count - 1) / 2] + redRows[count / 2]) / 2.0;
        double col = (redCols[(count - 1) / 2] + redCols[count / 2]) / 2.0;
        List<Integer> near = new ArrayList<>();
        StringBuilder off = new StringBuilder();
        for (int phase = 0; phase < PHASES.length; phase++) {
            Box box = Box.of(phase, cols);
            double distance = Math.hypot(box.centreRow() - row, box.centreCol(rightView) - col);
            off.append(String.format(" %d: %.1f;", phase, distance));
            if (distance <= 2 * cols / 320.0) {
                near.add(phase);
            }
        }
        return onlyOne(near, view + ": red pixels centred at row " + row + ", column " + col + "; distances" + off);
    }

    /**
     * The phase whose box's face is measured at its own disparity: the median
     * over the face (less a margin for the matcher's window) of the measured
     * pixels (confidence above 0; without confidence, every disparity that
     * is a number) within a quarter pixel of the box's.
     */
    private static int boxMeasuredIn(float[] disparity, byte[] confidence, int rows, int cols) {
        List<Integer> near = new ArrayList<>();
        StringBuilder medians = new StringBuilder();
        double margin = 4 * cols / 320.0;
        for (int phase = 0; phase < PHASES.length; phase++) {
            Box box = Box.of(phase, cols);
            float[] measured = new float[rows * cols];
            int count = 0;
            for (int row = (int) (box.top() + margin); row < box.bottom() - margin; row++) {
                for (int col = (int) (box.left() + margin); col < box.right() - margin; col++) {
                    int i = row * cols + col;
                    if (confidence != null ? confidence[i] > 0 : !Float.isNaN(disparity[i])) {
                        measured[count++] = disparity[i];
                    }
                }
            }
            Arrays.sort(measured, 0, count);
            double median = count == 0 ? Double.NaN : measured[count / 2];
            medians.append(String.format(" %d: %.2f of %d;", phase, median, count));
            if (Math.abs(median - box.disparity()) <= 0.25) {
                near.add(phase);
            }
        }
        return onlyOne(near, "disparity: medians over each phase's box" + medians);
    }

    /**
     * The phase whose box's outline is unmeasured: just left of a box's face
     * the left camera sees floor that the box hides from the right one, and
     * the matcher leaves depth edges unmeasured, so a strip of columns along
     * the face's left edge, over its upper half, is mostly at confidence 0
     * (86 % and more), while where the box is not, floor and wall are
     * mostly measured there (at most 13 % at 0).
     */
    private static int boxOutlinedIn(byte[] confidence, int rows, int cols) {
        List<Integer> near = new ArrayList<>();
        StringBuilder shares = new StringBuilder();
        int strip = cols / 160;
        for (int phase = 0; phase < PHASES.length; phase++) {
            Box box = Box.of(phase, cols);
            int unmeasured = 0;
            int count = 0;
            int top = (int) box.top();
            for (int row = top; row < top + (box.bottom() - box.top()) / 2; row++) {
                for (int col = (int) box.left() - strip; col < box.left(); col++) {
                    unmeasured += confidence[row * cols + col] == 0 ? 1 : 0;
                    count++;
                }
            }
            double share = (double) unmeasured / count;
            shares.append(String.format(" %d: %.2f;", phase, share));
            if (share >= 0.5) {
                near.add(phase);
            }
        }
        return onlyOne(near, "confidence: unmeasured share left of each phase's box" + shares);
    }

    private static int onlyOne(List<Integer> phases, String what) {
        if (phases.size() != 1) {
            fail("not one phase but " + phases + " fit the " + what);
        }
        return phases.get(0);
    }
}
