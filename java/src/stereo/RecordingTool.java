package stereo;

import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.file.Path;
import java.util.Locale;

/**
 * What a recording holds, from the command line:
 * {@code java -cp stereo-brimlet.jar stereo.RecordingTool info FILE} prints
 * its channels, frame count, duration and geometry.
 */
public final class RecordingTool {
    private RecordingTool() {}

    /**
     * Runs the tool; the exit status is 0 when it did what was asked, 1 when
     * the file cannot be played, 2 for a wrong command line.
     *
     * @param args {@code info FILE}
     */
    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err));
    }

    static int run(String[] args, PrintStream out, PrintStream err) {
        if (args.length != 2 || !args[0].equals("info")) {
            err.println("usage: java -cp stereo-brimlet.jar stereo.RecordingTool info FILE");
            return 2;
        }
        Path file = Path.of(args[1]);
        try (StereoCamera player = StereoCamera.openRecording(file)) {
            info(player, file, out);
            return 0;
        } catch (StereoCameraException | UncheckedIOException cannot) {
            err.println("RecordingTool: " + cannot.getMessage());
            return 1;
        }
    }

    private static void info(StereoCamera player, Path file, PrintStream out) {
        out.println("file: " + file);
        out.println("channels:");
        for (String line : player.recordedChannels().split("\n")) {
            if (line.isEmpty()) {
                continue;
            }
            String[] fields = line.split("\t", -1);
            out.println("  " + fields[0] + "  " + fields[1] + " (" + fields[2] + "), "
                + (fields[3].equals("-") ? "messages not counted" : fields[3] + " messages"));
        }
        long frames = player.frameCount();
        long first = player.recordedStampMicros(0);
        long last = player.recordedStampMicros(frames - 1);
        out.println("frames: " + frames);
        out.println(String.format(Locale.ROOT, "duration: %.3f s", (last - first) / 1e6));
        StereoGeometry g = player.geometry();
        out.println(String.format(Locale.ROOT,
            "geometry: %d x %d (rows x cols), %d disparities, focal length %s px, principal point row %s, "
                + "column %s, baseline %s m",
            g.rows(), g.cols(), g.disparities(), g.focalLengthPixels(), g.principalRow(), g.principalCol(),
            g.baselineMetres()));
    }
}
