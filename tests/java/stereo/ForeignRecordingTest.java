package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static stereo.TestFrames.RGB;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.zip.CRC32;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Stereo MCAP files of another recorder, written here record by record: a
 * bgr8 pair under the ROS stereo names (found without topics) and a mono8
 * pair under other names (chosen by topic), with their camera infos, an
 * image without a partner and no summary.  They play with the right pixels
 * and the geometry of their P matrices.
 */
class ForeignRecordingTest {
    private static final int ROWS = 24;
    private static final int COLS = 40;
    private static final int FRAMES = 3;
    private static final double FX = 30;
    private static final double CX = 19.5;
    private static final double CY = 11.5;
    private static final double BASELINE = 0.1;
    private static final long FIRST_STAMP = 1_700_000_000_000_000_000L;
    private static final long PERIOD = 50_000_000L;

    /** The red, green and blue of a pixel of a frame's view. */
    private static int[] colour(int frame, boolean right, int row, int col) {
        int shift = right ? 3 : 0;
        return new int[] {(col * 5 + frame + shift) & 255, (row * 7 + shift) & 255, (col + row + frame * 3) & 255};
    }

    /** Little-endian CDR after the 4-byte encapsulation header, aligned from its end. */
    private static final class Cdr {
        private final ByteBuffer out = ByteBuffer.allocate(1 << 16).order(ByteOrder.LITTLE_ENDIAN);

        Cdr() {
            out.put(new byte[] {0, 1, 0, 0});
        }

        Cdr align(int size) {
            while ((out.position() - 4) % size != 0) {
                out.put((byte) 0);
            }
            return this;
        }

        Cdr u8(int v) {
            out.put((byte) v);
            return this;
        }

        Cdr u32(long v) {
            align(4).out.putInt((int) v);
            return this;
        }

        Cdr f64(double v) {
            align(8).out.putDouble(v);
            return this;
        }

        Cdr string(String s) {
            byte[] b = s.getBytes(StandardCharsets.UTF_8);
            u32(b.length + 1).out.put(b).put((byte) 0);
            return this;
        }

        Cdr header(long stamp, String frameId) {
            return u32(stamp / 1_000_000_000L).u32(stamp % 1_000_000_000L).string(frameId);
        }

        byte[] bytes() {
            return java.util.Arrays.copyOf(out.array(), out.position());
        }
    }

    private static byte[] image(long stamp, String encoding, int frame, boolean right) {
        int bytesPerPixel = encoding.equals("mono8") ? 1 : 3;
        Cdr cdr = new Cdr().header(stamp, right ? "right" : "left").u32(ROWS).u32(COLS).string(encoding).u8(0)
            .u32((long) COLS * bytesPerPixel).u32((long) ROWS * COLS * bytesPerPixel);
        for (int y = 0; y < ROWS; y++) {
            for (int x = 0; x < COLS; x++) {
                int[] c = colour(frame, right, y, x);
                if (bytesPerPixel == 1) {
                    cdr.u8(c[0]);
                } else if (encoding.equals("bgr8")) {
                    cdr.u8(c[2]).u8(c[1]).u8(c[0]);
                } else {
                    cdr.u8(c[0]).u8(c[1]).u8(c[2]);
                }
            }
        }
        return cdr.bytes();
    }

    private static byte[] cameraInfo(long stamp, boolean right) {
        Cdr cdr = new Cdr().header(stamp, right ? "right" : "left").u32(ROWS).u32(COLS).string("plumb_bob").u32(5);
        for (int i = 0; i < 5; i++) {
            cdr.f64(0);
        }
        for (double v : new double[] {FX, 0, CX, 0, FX, CY, 0, 0, 1}) {
            cdr.f64(v);
        }
        for (double v : new double[] {1, 0, 0, 0, 1, 0, 0, 0, 1}) {
            cdr.f64(v);
        }
        for (double v : new double[] {FX, 0, CX, right ? -FX * BASELINE : 0, 0, FX, CY, 0, 0, 0, 1, 0}) {
            cdr.f64(v);
        }
        return cdr.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u8(0).bytes();
    }

    /** MCAP records, little-endian. */
    private static final class Records {
        final ByteArrayOutputStream out = new ByteArrayOutputStream();

        void record(int opcode, byte[] content) {
            out.write(opcode);
            out.writeBytes(ByteBuffer.allocate(8).order(ByteOrder.LITTLE_ENDIAN).putLong(content.length).array());
            out.writeBytes(content);
        }
    }

    private static final class Fields {
        final ByteArrayOutputStream out = new ByteArrayOutputStream();

        Fields u16(int v) {
            out.writeBytes(ByteBuffer.allocate(2).order(ByteOrder.LITTLE_ENDIAN).putShort((short) v).array());
            return this;
        }

        Fields u32(long v) {
            out.writeBytes(ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN).putInt((int) v).array());
            return this;
        }

        Fields u64(long v) {
            out.writeBytes(ByteBuffer.allocate(8).order(ByteOrder.LITTLE_ENDIAN).putLong(v).array());
            return this;
        }

        Fields string(String s) {
            byte[] b = s.getBytes(StandardCharsets.UTF_8);
            u32(b.length);
            out.writeBytes(b);
            return this;
        }

        Fields raw(byte[] b) {
            out.writeBytes(b);
            return this;
        }

        byte[] bytes() {
            return out.toByteArray();
        }
    }

    /**
     * A file of FRAMES stereo frames in `encoding` on the four topics, one
     * uncompressed chunk a frame, a left image without a partner first, and
     * no summary.
     */
    private static Path write(Path file, String encoding, String leftImage, String rightImage, String leftInfo,
            String rightInfo) throws IOException {
        Records mcap = new Records();
        byte[] magic = {(byte) 0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};
        mcap.out.writeBytes(magic);
        mcap.record(0x01, new Fields().string("ros2").string("a recorder of elsewhere").bytes());
        mcap.record(0x03, new Fields().u16(1).string("sensor_msgs/msg/Image").string("ros2msg")
            .u32(0).bytes());
        mcap.record(0x03, new Fields().u16(2).string("sensor_msgs/msg/CameraInfo").string("ros2msg")
            .u32(0).bytes());
        String[] topics = {leftImage, rightImage, leftInfo, rightInfo};
        for (int i = 0; i < 4; i++) {
            mcap.record(0x04, new Fields().u16(i + 1).u16(i < 2 ? 1 : 2).string(topics[i]).string("cdr").u32(0)
                .bytes());
        }
        for (int frame = -1; frame < FRAMES; frame++) {
            long stamp = FIRST_STAMP + PERIOD * frame;
            Records chunk = new Records();
            for (int channel = 1; channel <= 4; channel++) {
                if (frame < 0 && channel != 1) {
                    continue;  // the unpaired left image
                }
                boolean right = channel % 2 == 0;
                byte[] data = channel <= 2 ? image(stamp, encoding, Math.max(frame, 0), right)
                    : cameraInfo(stamp, right);
                chunk.record(0x05, new Fields().u16(channel).u32(frame + 1).u64(stamp).u64(stamp).raw(data).bytes());
            }
            byte[] records = chunk.out.toByteArray();
            CRC32 crc = new CRC32();
            crc.update(records);
            mcap.record(0x06, new Fields().u64(stamp).u64(stamp).u64(records.length).u32(crc.getValue()).string("")
                .u64(records.length).raw(records).bytes());
        }
        mcap.record(0x0F, new Fields().u32(0).bytes());
        mcap.record(0x02, new Fields().u64(0).u64(0).u32(0).bytes());
        mcap.out.writeBytes(magic);
        Files.write(file, mcap.out.toByteArray());
        return file;
    }

    private static void assertPlays(StereoCamera player, boolean mono) {
        player.setPaced(false);
        assertEquals(ROWS, player.rows());
        assertEquals(COLS, player.cols());
        assertEquals(StereoGeometry.of(ROWS, COLS, 16, FX, CY, CX, BASELINE), player.geometry());
        assertEquals(FRAMES, player.frameCount());
        int[] planes = new int[3 * ROWS * COLS];
        int[] right = new int[3 * ROWS * COLS];
        for (int frame = 0; frame < FRAMES; frame++) {
            player.grabInto(planes, RGB);
            player.rightViewInto(right, RGB);
            assertEquals((FIRST_STAMP + PERIOD * frame) / 1000, player.timestampMicros());
            for (int y = 0; y < ROWS; y++) {
                for (int x = 0; x < COLS; x++) {
                    for (int view = 0; view < 2; view++) {
                        int[] c = colour(frame, view == 1, y, x);
                        for (int p = 0; p < 3; p++) {
                            int expected = mono ? c[0] : c[p];
                            int actual = (view == 0 ? planes : right)[p * ROWS * COLS + y * COLS + x];
                            assertEquals(expected, actual, "frame " + frame + (view == 0 ? " left" : " right")
                                + " plane " + p + " at " + y + ", " + x);
                        }
                    }
                }
            }
        }
        assertEquals("end of recording", assertThrows(StereoCameraException.class,
            () -> player.grabInto(planes, RGB)).label());
    }

    @Test
    void aBgr8PairUnderTheRosNamesIsFoundAndPlays(@TempDir Path dir) throws IOException {
        Path file = write(dir.resolve("bgr8.mcap"), "bgr8", "/cam/left/image_rect", "/cam/right/image_rect",
            "/cam/left/camera_info", "/cam/right/camera_info");
        try (StereoCamera player = StereoCamera.openRecording(file)) {
            assertPlays(player, false);
        }
    }

    @Test
    void aMono8PairUnderOtherNamesPlaysByItsTopics(@TempDir Path dir) throws IOException {
        Path file = write(dir.resolve("mono8.mcap"), "mono8", "/a/image", "/b/image", "/a/camera_info",
            "/b/camera_info");
        StereoCameraException noPair = assertThrows(StereoCameraException.class,
            () -> StereoCamera.openRecording(file));
        assertTrue(noPair.getMessage().contains(file.toString()) && noPair.getMessage().contains("/a/image")
            && noPair.getMessage().contains("/b/camera_info"), noPair.getMessage());
        try (StereoCamera player = StereoCamera.openRecording(file, "/a/image", "/b/image")) {
            assertPlays(player, true);
        }
        assertThrows(StereoCameraException.class, () -> StereoCamera.openRecording(file, "/a/image", "/c/image"));
    }
}
