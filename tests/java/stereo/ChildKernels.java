package stereo;

import java.nio.ByteBuffer;
import java.security.MessageDigest;
import java.util.HexFormat;

/**
 * Runs in a child JVM, also on an emulated processor: prints the kernels the
 * library chose and a digest of what it computed with them, so that runs on
 * different processors (or with BRIMLET_KERNELS) can be compared bit for bit.
 *
 * <pre>
 * ChildKernels
 * </pre>
 *
 * Lines: {@code fill K}, {@code matcher K}, {@code grab HEX} (one-shot
 * grabs, RGB then HSV), {@code depth HEX} (a streamed frame, RGB, with its
 * disparity), {@code match HEX} (StereoMatcher with 16 disparities on the
 * streamed frame against itself shifted), {@code blobs HEX} (BlobFinder on
 * the one-shot HSV frame with a range through hue 0, its threshold kernel).
 */
public final class ChildKernels {
    public static void main(String[] args) throws Exception {
        BrimletLibrary library = BrimletLibrary.loaded();
        System.out.println("fill " + library.fillKernel());
        System.out.println("matcher " + library.matcherKernel());

        brimlet grabber = new brimlet();
        int[] hsv = grabber.cppGrabImage(new int[] {0, 0}, false, 0);
        System.out.println("grab " + digest(grabber.cppGrabImage(new int[] {0, 0}, false, 1), hsv));

        int[] planes;
        try (StereoCamera camera = StereoCamera.open()) {
            planes = new int[3 * camera.rows() * camera.cols()];
            float[] disparity = new float[camera.rows() * camera.cols()];
            camera.grabInto(planes, 1, disparity);
            System.out.println("depth " + digest(planes, disparity));
        }

        // A narrow range: on AVX-512 processors this takes the 256-bit set.
        int rows = brimlet.ROWS;
        int cols = brimlet.COLS;
        int[] shifted = new int[planes.length];
        for (int plane = 0; plane < 3; plane++) {
            for (int row = 0; row < rows; row++) {
                for (int col = 0; col < cols; col++) {
                    int from = Math.min(cols - 1, col + 5);
                    shifted[(plane * rows + row) * cols + col] = planes[(plane * rows + row) * cols + from];
                }
            }
        }
        float[] disparity = new float[rows * cols];
        try (StereoMatcher matcher = new StereoMatcher(rows, cols, 16)) {
            matcher.match(planes, shifted, disparity);
        }
        System.out.println("match " + digest(disparity));

        // Reds through hue 0 with a value floor: every bound of the threshold.
        Blobs blobs = new Blobs(16);
        try (BlobFinder finder = new BlobFinder(rows, cols)) {
            finder.find(hsv, new HsvRange(300, 60, 1, 20, 255), null, null, null, blobs);
        }
        int[] fields = new int[1 + 6 * blobs.count()];
        float[] centres = new float[2 * blobs.count()];
        fields[0] = blobs.count();
        for (int i = 0; i < blobs.count(); i++) {
            int at = 1 + 6 * i;
            fields[at] = blobs.area(i);
            fields[at + 1] = blobs.top(i);
            fields[at + 2] = blobs.left(i);
            fields[at + 3] = blobs.bottom(i);
            fields[at + 4] = blobs.right(i);
            centres[2 * i] = (float) blobs.centreRow(i);
            centres[2 * i + 1] = (float) blobs.centreCol(i);
        }
        System.out.println("blobs " + digest(fields, centres));
    }

    /** SHA-256 of the arrays' values in order, ints as they are and floats by their bits. */
    private static String digest(Object... arrays) throws Exception {
        MessageDigest sha = MessageDigest.getInstance("SHA-256");
        for (Object array : arrays) {
            ByteBuffer bytes;
            if (array instanceof int[] ints) {
                bytes = ByteBuffer.allocate(4 * ints.length);
                bytes.asIntBuffer().put(ints);
            } else {
                float[] floats = (float[]) array;
                bytes = ByteBuffer.allocate(4 * floats.length);
                for (float value : floats) {
                    bytes.putInt(Float.floatToRawIntBits(value));
                }
            }
            sha.update(bytes.array());
        }
        return HexFormat.of().formatHex(sha.digest());
    }

    private ChildKernels() {}
}
