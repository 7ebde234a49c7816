import java.awt.image.BufferedImage;
import java.io.File;
import javax.imageio.ImageIO;

/**
 * java PointsPictureCheck.java OUT-3d.png MOST_PER_CENT
 *
 * <p>Checks that the demo's picture of the built-in patches scene's 3-D
 * points draws only its measured points in their pixels' colours, not the
 * ones the matcher filled in between them (most of that flat wall). Below
 * the caption, it counts the pixels in a vivid colour, as the scene's
 * saturated patches are (a channel at 200 or more, another at 60 or less),
 * against all that differ from the background: drawn solid, the filled-in
 * patches make nearly all of them vivid; drawn faint, the vivid ones are the
 * measured edges between the patches, at most MOST_PER_CENT of them.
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
        double most = Double.parseDouble(args[1]);
        int vivid = 0;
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
                if (Math.max(r, Math.max(g, b)) >= 200 && Math.min(r, Math.min(g, b)) <= 60) {
                    vivid++;
                }
            }
        }
        double share = drawn == 0 ? 0 : 100.0 * vivid / drawn;
        System.out.printf("%d of %d drawn pixels vivid (%.1f %%, at most %.1f %% wanted)%n", vivid, drawn, share, most);
        if (drawn == 0 || vivid == 0 || share > most) {
            System.exit(1);
        }
    }

    private PointsPictureCheck() {}
}
