package stereo;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Runs in a child JVM against the scene pair its SIMCAM_SCENE and
 * SIMCAM_SCENE_RIGHT name: opens the camera, grabs one frame with its
 * disparity and writes to OUTFILE the camera's geometry and the disparity's
 * figures, or the failure of the step that stopped it. Prints nothing.
 *
 * <pre>
 * ChildDepth OUTFILE
 * </pre>
 *
 * Lines: {@code focal F}, {@code baseline B}, {@code disparities D},
 * {@code matched PERCENT}, {@code median M} (of the disparities found),
 * {@code principal ROW COL}, then {@code point ROW COL X Y Z} for every
 * pixel of every 8th row and column whose 3-D point is known; or
 * {@code failed LABEL | MESSAGE}.
 */
public final class ChildDepth {
    public static void main(String[] args) throws Exception {
        Path out = Path.of(args[0]);
        List<String> lines = new ArrayList<>();
        try (StereoCamera camera = StereoCamera.open()) {
            int[] planes = new int[3 * camera.rows() * camera.cols()];
            float[] disparity = new float[camera.rows() * camera.cols()];
            camera.grabInto(planes, 1, disparity);
            float[] found = new float[disparity.length];
            int matched = 0;
            for (float d : disparity) {
                if (!Float.isNaN(d)) {
                    found[matched++] = d;
                }
            }
            Arrays.sort(found, 0, matched);
            lines.add("focal " + camera.focalLengthPixels());
            lines.add("baseline " + camera.baselineMetres());
            lines.add("disparities " + camera.disparities());
            lines.add("matched " + 100L * matched / disparity.length);
            lines.add("median " + (matched == 0 ? Float.NaN : found[matched / 2]));
            StereoGeometry geometry = camera.geometry();
            lines.add("principal " + geometry.principalRow() + " " + geometry.principalCol());
            float[] xyz = new float[3 * disparity.length];
            geometry.pointsInto(disparity, xyz);
            for (int row = 0; row < camera.rows(); row += 8) {
                for (int col = 0; col < camera.cols(); col += 8) {
                    int at = 3 * (row * camera.cols() + col);
                    if (!Float.isNaN(xyz[at + 2])) {
                        lines.add("point " + row + " " + col + " " + xyz[at] + " " + xyz[at + 1] + " " + xyz[at + 2]);
                    }
                }
            }
        } catch (StereoCameraException e) {
            lines.add("failed " + e.label() + " | " + e.getMessage());
        }
        Files.write(out, lines);
    }

    private ChildDepth() {}
}
