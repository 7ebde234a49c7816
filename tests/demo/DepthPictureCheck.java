import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.File;
import java.util.Arrays;
import javax.imageio.ImageIO;

/**
 * java DepthPictureCheck.java OUT-depth.png ROWS ROW,COLUMN ROW,COLUMN LEAST_DEGREES
 *
 * <p>Checks that the demo's depth picture tells two depths apart: the median
 * hue round each of two places of the frame (ROW, COLUMN of a ROWS-row frame;
 * a 9 x 9 square of the frame, its pixels with no depth left out) must
 * differ by at least LEAST_DEGREES. The depth panel starts 8 pixels from the
 * left and 22 from the top, each frame pixel enlarged as the demo's pictures
 * are (twice at 120 rows, once at 240 and more).
 */
public final class DepthPictureCheck {
    private static final int LEFT = 8;
    private static final int TOP = 22;

    public static void main(String[] args) throws Exception {
        BufferedImage picture = ImageIO.read(new File(args[0]));
        if (picture == null) {
            throw new AssertionError(args[0] + " is no picture");
        }
        int rows = Integer.parseInt(args[1]);
        int scale = Math.max(1, (240 + rows - 1) / rows);
        double first = medianHue(picture, args[2], scale);
        double second = medianHue(picture, args[3], scale);
        double least = Double.parseDouble(args[4]);
        double apart = Math.abs(first - second);
        apart = Math.min(apart, 360 - apart);
        System.out.printf("hue %.0f at %s, %.0f at %s: %.0f degrees apart (at least %.0f wanted)%n", first, args[2],
            second, args[3], apart, least);
        if (Double.isNaN(apart) || apart < least) {
            System.exit(1);
        }
    }

    private static double medianHue(BufferedImage picture, String place, int scale) {
        String[] rowColumn = place.split(",");
        int row = Integer.parseInt(rowColumn[0]);
        int column = Integer.parseInt(rowColumn[1]);
        float[] hues = new float[81];
        int count = 0;
        float[] hsb = new float[3];
        for (int dy = -4; dy <= 4; dy++) {
            for (int dx = -4; dx <= 4; dx++) {
                int x = LEFT + (column + dx) * scale;
                int y = TOP + (row + dy) * scale;
                if (x < 0 || y < 0 || x >= picture.getWidth() || y >= picture.getHeight()) {
                    continue;
                }
                int rgb = picture.getRGB(x, y);
                Color.RGBtoHSB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, hsb);
                // Black: no depth.
                if (hsb[2] > 0.1f) {
                    hues[count++] = hsb[0] * 360;
                }
            }
        }
        if (count == 0) {
            return Double.NaN;
        }
        Arrays.sort(hues, 0, count);
        return hues[count / 2];
    }

    private DepthPictureCheck() {}
}
