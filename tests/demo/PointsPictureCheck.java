import java.awt.image.BufferedImage;
import java.io.File;
import javax.imageio.ImageIO;

/**
 * java PointsPictureCheck.java OUT-3d.png
 *
 * <p>Checks that the demo's picture of the built-in patches scene's 3-D
 * points draws its measured points in their pixels' colours and the ones the
 * matcher filled in between them faint. Below the caption it counts the
 * pixels in a vivid colour, as the scene's saturated patches are (a channel
 * at 200 or more, another at 60 or less), and those in a dim tint of one (no
 * channel above 140, channels 40 or more apart), among all that differ from
 * the background. Drawn faint, the filled-in points of the vivid patches are
 * tinted: 6.7 % of them at 320 columns, 0.5 % at 160, where the matcher
 * measures nearly the whole wall; drawn solid, 0.1 % or none are. At least
 * 0.25 % tinted, and some vivid, are wanted.
 */
public final class PointsPictureCheck {
    /** The caption's height and the background of the points. */
    private static final int CAPTION = 42;
    private static final int BACKGROUND = 0x22272E;

    public static void main(String[] args) throws Exception {
        BufferedImage picture = ImageIO.read(new File(args[0]));
        if (picture == null) {
            throw new AssertionError(args[0] + " is no picture");
        }
        int vivid = 0;
        int tinted = 0;
        int drawn = 0;
        for (int y = CAPTION; y < picture.getHeight(); y++) {
            for (int x = 0; x < picture.getWidth(); x++) {
                int rgb = picture.getRGB(x, y) & 0xFFFFFF;
                if (rgb == BACKGROUND) {
                    continue;
                }
                drawn++;
                int r = rgb >> 16 & 0xFF;
                int g = rgb >> 8 & 0xFF;
                int b = rgb & 0xFF;
                int most = Math.max(r, Math.max(g, b));
                int least = Math.min(r, Math.min(g, b));
                if (most >= 200 && least <= 60) {
                    vivid++;
                } else if (most <= 140 && most - least >= 40) {
                    tinted++;
                }
            }
        }
        double tintedShare = drawn == 0 ? 0 : 100.0 * tinted / drawn;
        System.out.printf("of %d drawn pixels %d vivid (measured points), %d tinted (filled-in points):"
            + " %.2f %%, at least 0.25 %% wanted%n", drawn, vivid, tinted, tintedShare);
        if (vivid == 0 || tintedShare < 0.25) {
            System.exit(1);
        }
    }

    private PointsPictureCheck() {}
}
