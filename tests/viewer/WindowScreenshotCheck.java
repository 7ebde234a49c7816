import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.File;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;
import javax.imageio.ImageIO;

/**
 * java WindowScreenshotCheck.java WINDOW.png ROWS COLS
 *
 * <p>Checks a screenshot of the live viewer's window showing the built-in
 * scene: it is not blank, and the scene's patches are there in their exact
 * colours, each covering at least half a patch of the RGB frame as the
 * viewer enlarges it (the top-left patch's 30, 20, 10 is drawn by nothing
 * else; pure red, green and blue also fill hue panels), and the depth
 * legend's bars are drawn: their far ends (one pixel of disparity), measured
 * and filled in, are colours the built-in scene's depth never takes; and the red, green
 * and blue patches are framed as objects: the frames' colour 250, 220, 40,
 * which nothing else draws, runs at least along two sides of each of the three.
 */
public final class WindowScreenshotCheck {
    public static void main(String[] args) throws Exception {
        BufferedImage shot = ImageIO.read(new File(args[0]));
        if (shot == null) {
            throw new AssertionError(args[0] + " is no picture");
        }
        int rows = Integer.parseInt(args[1]);
        int cols = Integer.parseInt(args[2]);
        int scale = Math.max(1, (240 + rows - 1) / rows);
        int patchSide = rows / 3 * scale;
        int halfPatch = patchSide * patchSide / 2;

        Map<Integer, Integer> counts = new HashMap<>();
        Set<Integer> colours = new HashSet<>();
        for (int y = 0; y < shot.getHeight(); y++) {
            for (int x = 0; x < shot.getWidth(); x++) {
                int rgb = shot.getRGB(x, y) & 0xFFFFFF;
                colours.add(rgb);
                counts.merge(rgb, 1, Integer::sum);
            }
        }
        StringBuilder problems = new StringBuilder();
        if (colours.size() < 8) {
            problems.append("only ").append(colours.size()).append(" colours: blank\n");
        }
        int[][] patches = {{30, 20, 10}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 128, 0}};
        for (int[] patch : patches) {
            int rgb = patch[0] << 16 | patch[1] << 8 | patch[2];
            int seen = counts.getOrDefault(rgb, 0);
            System.out.printf("%3d, %3d, %3d: %d pixels (at least %d wanted)%n", patch[0], patch[1], patch[2], seen,
                halfPatch);
            if (seen < halfPatch) {
                problems.append(String.format("%d, %d, %d: %d pixels%n", patch[0], patch[1], patch[2], seen));
            }
        }
        // The legend's bars, 11 pixels high, one column each at their far end (violet, hue 275).
        float farHue = 275 / 360f;
        int[][] legendEnds = {{Color.HSBtoRGB(farHue, 0.9f, 1f) & 0xFFFFFF, 11},
            {Color.HSBtoRGB(farHue, 0.35f, 0.6f) & 0xFFFFFF, 11}};
        for (int[] end : legendEnds) {
            int seen = counts.getOrDefault(end[0], 0);
            System.out.printf("legend end %06x: %d pixels (at least %d wanted)%n", end[0], seen, end[1]);
            if (seen < end[1]) {
                problems.append(String.format("legend end %06x: %d pixels%n", end[0], seen));
            }
        }
        int frames = counts.getOrDefault(250 << 16 | 220 << 8 | 40, 0);
        System.out.printf("object frames: %d pixels (at least %d wanted)%n", frames, 3 * 2 * patchSide);
        if (frames < 3 * 2 * patchSide) {
            problems.append(String.format("object frames: %d pixels%n", frames));
        }
        System.out.println(shot.getWidth() + " x " + shot.getHeight() + " screenshot, " + colours.size()
            + " colours (" + cols + " columns a frame)");
        if (problems.length() > 0) {
            System.out.print(problems);
            System.exit(1);
        }
    }

    private WindowScreenshotCheck() {}
}
