package stereo;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Runs in a child JVM for the tests that set SIMCAM_* variables for an open
 * camera: CYCLES times open, GRABS grabs, close, each step's exception caught
 * and written down, one line per event, to OUTFILE; then, with ONESHOT true,
 * one cppGrabImage call. Prints nothing, so stdout is the library's alone.
 *
 * <pre>
 * ChildStream OUTFILE CYCLES GRABS ONESHOT
 * </pre>
 *
 * Lines: {@code cycle C open: LABEL | MESSAGE}, {@code cycle C grab G: ...},
 * {@code cycle C close: ...} for a StereoCameraException,
 * {@code cycle C stamps: D1 D2 ...} (time stamp differences of a cycle whose
 * grabs all succeeded), {@code oneshot N} and finally {@code done}.
 */
public final class ChildStream {
    public static void main(String[] args) throws Exception {
        Path out = Path.of(args[0]);
        int cycles = Integer.parseInt(args[1]);
        int grabs = Integer.parseInt(args[2]);
        boolean oneShot = Boolean.parseBoolean(args[3]);
        List<String> lines = new ArrayList<>();
        for (int cycle = 1; cycle <= cycles; cycle++) {
            StereoCamera camera;
            try {
                camera = StereoCamera.open();
            } catch (StereoCameraException e) {
                lines.add(event(cycle, "open", e));
                continue;
            }
            int[] planes = new int[3 * camera.rows() * camera.cols()];
            StringBuilder stamps = new StringBuilder();
            long previous = -1;
            boolean failed = false;
            for (int grab = 1; grab <= grabs && !failed; grab++) {
                try {
                    camera.grabInto(planes, grab % 2);
                    long stamp = camera.timestampMicros();
                    if (previous >= 0) {
                        stamps.append(' ').append(stamp - previous);
                    }
                    previous = stamp;
                } catch (StereoCameraException e) {
                    lines.add(event(cycle, "grab " + grab, e));
                    failed = true;
                    // Once failed, the camera refuses to grab until it is closed.
                    try {
                        camera.grabInto(planes, 1);
                        lines.add("cycle " + cycle + " grabbed after a failure");
                    } catch (IllegalStateException expected) {
                        // as documented
                    }
                }
            }
            try {
                camera.close();
            } catch (StereoCameraException e) {
                lines.add(event(cycle, "close", e));
            }
            camera.close();
            if (!failed) {
                lines.add("cycle " + cycle + " stamps:" + stamps);
            }
        }
        if (oneShot) {
            lines.add("oneshot " + new brimlet().cppGrabImage(null, false, 1).length);
        }
        lines.add("done");
        Files.write(out, lines);
    }

    private static String event(int cycle, String step, StereoCameraException e) {
        return "cycle " + cycle + " " + step + ": " + e.label() + " | " + e.getMessage();
    }

    private ChildStream() {}
}
