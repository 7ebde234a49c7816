import java.awt.image.BufferedImage;
import java.io.File;
import javax.imageio.ImageIO;

/**
 * java BlobsPictureCheck.java OUT-blobs.png OBJECTS
 *
 * <p>Checks that the demo's picture of the objects frames at least OBJECTS
 * of them: the frames' colour (250, 220, 40), which neither built-in scene
 * holds, covers at least 100 pixels an object (a frame round the smallest
 * object the demo reports, 0.1 % of the frame, enlarged twice, is longer).
 */
public final class BlobsPictureCheck {
    public static void main(String[] args) throws Exception {
        BufferedImage picture = ImageIO.read(new File(args[0]));
        if (picture == null) {
            throw new AssertionError(args[0] + " is no picture");
        }
        int objects = Integer.parseInt(args[1]);
        int framePixels = 0;
        for (int y = 0; y < picture.getHeight(); y++) {
            for (int x = 0; x < picture.getWidth(); x++) {
                if ((picture.getRGB(x, y) & 0xFFFFFF) == (250 << 16 | 220 << 8 | 40)) {
                    framePixels++;
                }
            }
        }
        System.out.println(framePixels + " pixels of the frames' colour, at least " + 100 * objects + " wanted");
        if (framePixels < 100 * objects) {
            System.exit(1);
        }
    }

    private BlobsPictureCheck() {}
}
