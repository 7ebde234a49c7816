package stereo.demo;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Keeps the frames of an open camera's stream: the rectified left view as
 * DIR/frame-NNN.ppm (binary PPM, maxval 255, the format of the library's
 * snapshot, so the simulated camera can replay it as its scene), the right
 * view of the same frame as DIR/frame-NNN-right.ppm (so the pair replays
 * with SIMCAM_SCENE_RIGHT) and its disparity as DIR/frame-NNN-disparity.pfm
 * (PFM: a text header "Pf", the width and height, -1 for little-endian; then
 * one 32-bit float per pixel, bottom row first, NaN where there is none).
 * The buffers are made once.
 */
final class FrameRecorder {
    private final Path folder;
    private final int rows;
    private final int cols;
    private final byte[] ppmHeader;
    private final byte[] pfmHeader;
    private final byte[] pixels;
    private final ByteBuffer disparities;

    FrameRecorder(Path folder, int rows, int cols) {
        this.folder = folder;
        this.rows = rows;
        this.cols = cols;
        ppmHeader = ("P6\n" + cols + " " + rows + "\n255\n").getBytes(StandardCharsets.US_ASCII);
        pfmHeader = ("Pf\n" + cols + " " + rows + "\n-1.0\n").getBytes(StandardCharsets.US_ASCII);
        pixels = new byte[3 * rows * cols];
        disparities = ByteBuffer.allocate(4 * rows * cols).order(ByteOrder.LITTLE_ENDIAN);
    }

    /** Writes frame {@code index}: its RGB planes (mode 1) of both views and its disparities. */
    void record(int index, int[] rgbPlanes, int[] rightRgbPlanes, float[] disparity) throws IOException {
        String name = GrabDemo.frameName(index);
        write(folder.resolve(name + ".ppm"), ppmHeader, interleaved(rgbPlanes));
        write(folder.resolve(name + "-right.ppm"), ppmHeader, interleaved(rightRgbPlanes));
        disparities.clear();
        // PFM rows run from the bottom of the picture up.
        for (int row = rows - 1; row >= 0; row--) {
            for (int col = 0; col < cols; col++) {
                disparities.putFloat(disparity[row * cols + col]);
            }
        }
        write(folder.resolve(name + "-disparity.pfm"), pfmHeader, disparities.array());
    }

    /** The planes as the PPM's red, green, blue bytes of each pixel in turn, in the one buffer. */
    private byte[] interleaved(int[] rgbPlanes) {
        int plane = rows * cols;
        for (int i = 0; i < plane; i++) {
            pixels[3 * i] = (byte) rgbPlanes[i];
            pixels[3 * i + 1] = (byte) rgbPlanes[plane + i];
            pixels[3 * i + 2] = (byte) rgbPlanes[2 * plane + i];
        }
        return pixels;
    }

    private static void write(Path file, byte[] header, byte[] body) throws IOException {
        try (OutputStream out = Files.newOutputStream(file)) {
            out.write(header);
            out.write(body);
        }
    }
}
