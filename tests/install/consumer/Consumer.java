import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import stereo.brimlet;

/**
 * Grabs one frame through an installed jar and checks its size against the
 * package's; prints which native library the JVM loaded.
 */
public class Consumer {
    public static void main(String[] args) throws IOException {
        int rows = Integer.parseInt(args[0]);
        int cols = Integer.parseInt(args[1]);
        int[] planes = new brimlet().cppGrabImage(null, false, 1);
        if (planes.length != 3 * rows * cols || brimlet.ROWS != rows || brimlet.COLS != cols) {
            throw new AssertionError(planes.length + " values, brimlet.ROWS " + brimlet.ROWS + ", brimlet.COLS "
                + brimlet.COLS + ", the package says " + rows + " x " + cols);
        }
        System.out.println("installed stereo_brimlet gave 3 x " + rows + " x " + cols);
        for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
            int at = line.indexOf('/');
            if (at >= 0 && line.contains("libstereo_brimlet.so")) {
                System.out.println("loaded " + line.substring(at));
                break;
            }
        }
    }
}
