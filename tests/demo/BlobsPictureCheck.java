import java.awt.image.BufferedImage;
import java.io.File;
import javax.imageio.ImageIO;

/**
 * java BlobsPictureCheck.java OUT-blobs.png OBJECTS [SCALE BOX...]
 *
 * <p>Checks that the demo's picture of the objects frames at least OBJECTS
 * of them: the frames' colour (250, 220, 40), which neither built-in scene
 * holds, covers at least 100 pixels an object (a frame round the smallest
 * object the demo reports, 0.1 % of the frame, enlarged twice, is longer).
 *
 * <p>With SCALE and the objects' boxes (TOP-BOTTOM,LEFT-RIGHT in frame
 * pixels, as the demo prints them; the picture enlarges them SCALE times),
 * also that no label covers an object: the labels' white (255, 255, 255),
 * which the objects scene does not hold, lies in none of the boxes.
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
        boolean failed = framePixels < 100 * objects;
        if (args.length > 2) {
            int scale = Integer.parseInt(args[2]);
            for (int b = 3; b < args.length; b++) {
                String[] parts = args[b].split("[-,]");
                int top = Integer.parseInt(parts[0]) * scale;
                int bottom = (Integer.parseInt(parts[1]) + 1) * scale;
                int left = Integer.parseInt(parts[2]) * scale;
                int right = (Integer.parseInt(parts[3]) + 1) * scale;
                int covered = 0;
                for (int y = top; y < Math.min(bottom, picture.getHeight()); y++) {
                    for (int x = left; x < Math.min(right, picture.getWidth()); x++) {
                        covered += (picture.getRGB(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
                    }
                }
                System.out.println("object " + args[b] + ": " + covered + " of its pixels under a label");
                failed |= covered > 0;
            }
        }
        if (failed) {
            System.exit(1);
        }
    }

    private BlobsPictureCheck() {}
}
