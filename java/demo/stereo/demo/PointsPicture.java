package stereo.demo;

import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.util.Arrays;

/**
 * A frame's 3-D points seen from above and to the left of the camera: each
 * measured point (confidence above 0) a small square in its pixel's colour,
 * nearer ones hiding farther ones (a z-buffer), over a grid of 1 m squares on
 * the floor, labelled in metres from the camera (z forward, x to the right).
 * Points the matcher filled in from around them are guesses, not
 * measurements: each is one faint dot, drawn only where nothing else is, so
 * that they never pass for surfaces. The floor is taken as the level below
 * nearly every measured point, so things standing on it stand on the grid.
 */
final class PointsPicture {
    static final int WIDTH = 900;
    static final int HEIGHT = 640;
    private static final int TITLE = 42;
    private static final int MARGIN = 34;
    private static final Color PAPER = new Color(250, 250, 250);
    private static final Color INK = new Color(30, 30, 30);
    private static final int BACKGROUND = 0x22272E;
    private static final int GRID = 0x8A96A3;
    private static final int AXIS = 0xE0C040;
    /** Where the picture looks from: yaw round the vertical from straight behind, pitch down. */
    private static final double YAW = Math.toRadians(-28);
    private static final double PITCH = Math.toRadians(34);
    /** Farther points than this say nothing in a picture of a room. */
    private static final double FARTHEST = 20;
    /** How much of a filled-in point's colour shows over the background. */
    private static final double FAINT = 0.3;

    /** A pinhole looking at the scene: world x right, y up, z forward (the camera's y is down). */
    private record View(double[] eye, double[] right, double[] up, double[] forward) {
        /** {screen x, screen y, distance along the view} of a point in the camera's frame (y down), unit focal length. */
        void project(double x, double y, double z, double[] out) {
            double px = x - eye[0];
            double py = -y - eye[1];
            double pz = z - eye[2];
            double depth = px * forward[0] + py * forward[1] + pz * forward[2];
            out[0] = (px * right[0] + py * right[1] + pz * right[2]) / depth;
            out[1] = -(px * up[0] + py * up[1] + pz * up[2]) / depth;
            out[2] = depth;
        }
    }

    /**
     * The picture.
     *
     * @param xyz x, y, z of each pixel at {@code 3 * i} (NaN where unknown), as
     *     {@code StereoGeometry.pointsInto} writes them
     * @param rgb the same frame's red, green and blue planes (mode 1)
     * @param confidence the same frame's confidences: above 0 where the disparity was measured
     * @param focalLengthPixels the frame's focal length, to size each point's square
     */
    static BufferedImage picture(float[] xyz, int[] rgb, byte[] confidence, int rows, int cols,
            double focalLengthPixels) {
        int n = rows * cols;
        int measured = 0;
        int filled = 0;
        for (int i = 0; i < n; i++) {
            if (shown(xyz[3 * i + 2])) {
                if (confidence[i] > 0) {
                    measured++;
                } else {
                    filled++;
                }
            }
        }
        // The grid is fitted to the measured points; to the filled-in ones only when none was measured.
        boolean fitMeasured = measured > 0;
        int known = fitMeasured ? measured : filled;
        float[] xs = new float[known];
        float[] ys = new float[known];
        float[] zs = new float[known];
        for (int i = 0, k = 0; i < n; i++) {
            float z = xyz[3 * i + 2];
            if (shown(z) && (confidence[i] > 0) == fitMeasured) {
                xs[k] = xyz[3 * i];
                ys[k] = xyz[3 * i + 1];
                zs[k++] = z;
            }
        }
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setColor(new Color(BACKGROUND));
        g.fillRect(0, 0, WIDTH, HEIGHT);
        if (known == 0) {
            title(g, measured, filled, n);
            g.setColor(Color.WHITE);
            g.drawString("no pixel has a depth", MARGIN, HEIGHT / 2);
            g.dispose();
            return image;
        }
        Arrays.sort(xs, 0, known);
        Arrays.sort(ys, 0, known);
        Arrays.sort(zs, 0, known);
        // Extents without the outermost 1 % on each side (stray matches); the
        // floor is the level below all but the lowest 1 %.
        int low = known / 100;
        int high = Math.min(known - 1, known - 1 - known / 100);
        double floor = ys[high];
        double top = ys[low];
        double far = Math.ceil(zs[high] + 0.01);
        double leftmost = Math.min(0, Math.floor(xs[low]));
        double rightmost = Math.max(0, Math.ceil(xs[high]));
        double halfWidth = Math.max(-leftmost, rightmost);

        // Look at the middle of the floor grid, from behind the camera's left shoulder.
        double[] target = {(leftmost + rightmost) / 2, -(floor + top) / 2, far / 2};
        double distance = 2.2 * Math.max(far, 2 * halfWidth);
        double[] forward = {Math.sin(-YAW) * Math.cos(PITCH), -Math.sin(PITCH), Math.cos(YAW) * Math.cos(PITCH)};
        double[] eye = {target[0] - distance * forward[0], target[1] - distance * forward[1],
            target[2] - distance * forward[2]};
        double[] right = normalise(cross(new double[] {0, 1, 0}, forward));
        double[] up = cross(forward, right);
        View view = new View(eye, right, up, forward);

        // Fit the grid and the points between the margins.
        double[] p = new double[3];
        double minX = Double.MAX_VALUE, maxX = -Double.MAX_VALUE, minY = Double.MAX_VALUE, maxY = -Double.MAX_VALUE;
        for (double[] corner : new double[][] {{leftmost, floor, 0}, {rightmost, floor, 0}, {leftmost, floor, far},
                {rightmost, floor, far}, {leftmost, top, far}, {rightmost, top, far}, {0, top, 0}}) {
            view.project(corner[0], corner[1], corner[2], p);
            minX = Math.min(minX, p[0]);
            maxX = Math.max(maxX, p[0]);
            minY = Math.min(minY, p[1]);
            maxY = Math.max(maxY, p[1]);
        }
        double scale = Math.min((WIDTH - 2 * MARGIN) / (maxX - minX), (HEIGHT - TITLE - 2 * MARGIN) / (maxY - minY));
        double offsetX = (WIDTH - scale * (maxX + minX)) / 2;
        double offsetY = TITLE + (HEIGHT - TITLE - scale * (maxY + minY)) / 2;

        float[] depth = new float[WIDTH * HEIGHT];
        Arrays.fill(depth, Float.POSITIVE_INFINITY);
        int[] pixels = new int[WIDTH * HEIGHT];
        Arrays.fill(pixels, BACKGROUND);
        for (int i = 0; i < pixels.length; i++) {
            if (i / WIDTH < TITLE) {
                pixels[i] = PAPER.getRGB() & 0xFFFFFF;
                depth[i] = Float.NEGATIVE_INFINITY;
            }
        }

        // The grid, sampled finely enough that its lines have no gaps.
        double step = 0.25 * distance / scale;
        for (double z = 0; z <= far + 1e-9; z += 1) {
            line(view, leftmost, floor, z, rightmost, floor, z, step, GRID, scale, offsetX, offsetY, pixels, depth);
        }
        for (double x = leftmost; x <= rightmost + 1e-9; x += 1) {
            line(view, x, floor, 0, x, floor, far, step, GRID, scale, offsetX, offsetY, pixels, depth);
        }
        // The camera: a post from the floor up to it, and its optical axis for the first metre.
        line(view, 0, floor, 0, 0, 0, 0, step, AXIS, scale, offsetX, offsetY, pixels, depth);
        line(view, 0, 0, 0, 0, 0, 1, step, AXIS, scale, offsetX, offsetY, pixels, depth);

        int plane = rows * cols;
        for (int i = 0; i < plane; i++) {
            float z = xyz[3 * i + 2];
            if (!shown(z) || confidence[i] <= 0) {
                continue;
            }
            view.project(xyz[3 * i], xyz[3 * i + 1], z, p);
            int sx = (int) Math.round(offsetX + scale * p[0]);
            int sy = (int) Math.round(offsetY + scale * p[1]);
            // A square as wide as the gap to the next pixel's point, so surfaces look solid.
            int size = (int) Math.min(6, Math.ceil(scale * z / (focalLengthPixels * p[2])));
            int colour = rgb[i] << 16 | rgb[plane + i] << 8 | rgb[2 * plane + i];
            for (int dy = 0; dy < size; dy++) {
                for (int dx = 0; dx < size; dx++) {
                    plot(sx + dx - size / 2, sy + dy - size / 2, (float) p[2], colour, pixels, depth);
                }
            }
        }
        // The filled-in points last, each a faint dot where nothing was drawn: never over a measured one.
        for (int i = 0; i < plane; i++) {
            if (!shown(xyz[3 * i + 2]) || confidence[i] > 0) {
                continue;
            }
            view.project(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], p);
            int sx = (int) Math.round(offsetX + scale * p[0]);
            int sy = (int) Math.round(offsetY + scale * p[1]);
            int at = sy * WIDTH + sx;
            if (sx >= 0 && sy >= 0 && sx < WIDTH && sy < HEIGHT && depth[at] == Float.POSITIVE_INFINITY) {
                pixels[at] = faint(rgb[i] << 16 | rgb[plane + i] << 8 | rgb[2 * plane + i]);
            }
        }
        image.setRGB(0, 0, WIDTH, HEIGHT, pixels, 0, WIDTH);
        title(g, measured, filled, n);

        // Labels last, over everything: metres forward along the left edge, sideways along the near one.
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 12));
        FontMetrics metrics = g.getFontMetrics();
        g.setColor(new Color(GRID).brighter());
        for (int z = 1; z <= far; z++) {
            view.project(leftmost, floor, z, p);
            String label = "z " + z + " m";
            g.drawString(label, (int) (offsetX + scale * p[0]) - metrics.stringWidth(label) - 6,
                (int) (offsetY + scale * p[1]) + metrics.getAscent() / 2);
        }
        for (int x = (int) leftmost; x <= rightmost; x++) {
            view.project(x, floor, 0, p);
            String label = x == 0 ? "x 0 (camera)" : Integer.toString(x);
            g.drawString(label, (int) (offsetX + scale * p[0]) - metrics.stringWidth(label) / 2,
                (int) (offsetY + scale * p[1]) + metrics.getAscent() + 6);
        }
        g.dispose();
        return image;
    }

    /** Whether a point of this z is drawn: it has one, in front of the camera, not absurdly far. */
    private static boolean shown(float z) {
        return z > 0 && z <= FARTHEST;
    }

    /** A colour mixed into the background, {@link #FAINT} of it showing. */
    private static int faint(int colour) {
        int mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            int c = colour >> shift & 0xFF;
            int b = BACKGROUND >> shift & 0xFF;
            mixed |= (int) Math.round(b + FAINT * (c - b)) << shift;
        }
        return mixed;
    }

    private static void title(Graphics2D g, int measured, int filled, int pixels) {
        g.setColor(PAPER);
        g.fillRect(0, 0, WIDTH, TITLE);
        g.setColor(INK);
        g.setFont(new Font(Font.SANS_SERIF, Font.BOLD, 13));
        String counts = String.format("3-D points of %d pixels: %d measured (solid), %d filled in (faint dots)",
            pixels, measured, filled);
        g.drawString(counts, 8, 17);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 12));
        g.drawString("from above and to the left; floor grid 1 m;"
            + " yellow: the camera (a post to the floor) and its axis", 8, 34);
    }

    private static void line(View view, double x0, double y0, double z0, double x1, double y1, double z1, double step,
            int colour, double scale, double offsetX, double offsetY, int[] pixels, float[] depth) {
        double length = Math.sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
        int steps = Math.max(1, (int) Math.ceil(length / step));
        double[] p = new double[3];
        for (int s = 0; s <= steps; s++) {
            double t = (double) s / steps;
            view.project(x0 + t * (x1 - x0), y0 + t * (y1 - y0), z0 + t * (z1 - z0), p);
            // A hair nearer than the floor's own points, so a line on the floor stays visible.
            plot((int) Math.round(offsetX + scale * p[0]), (int) Math.round(offsetY + scale * p[1]),
                (float) (p[2] - 0.05), colour, pixels, depth);
        }
    }

    private static void plot(int x, int y, float distance, int colour, int[] pixels, float[] depth) {
        if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) {
            return;
        }
        int at = y * WIDTH + x;
        if (distance < depth[at]) {
            depth[at] = distance;
            pixels[at] = colour;
        }
    }

    private static double[] cross(double[] a, double[] b) {
        return new double[] {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }

    private static double[] normalise(double[] v) {
        double length = Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return new double[] {v[0] / length, v[1] / length, v[2] / length};
    }

    private PointsPicture() {}
}
