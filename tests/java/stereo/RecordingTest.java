package stereo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static stereo.TestFrames.HSV;
import static stereo.TestFrames.RGB;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * A recording of the moving built-in scene (SIMCAM_BUILTIN_SCENE=moving: every
 * frame differs) played back gives, frame by frame, what the live camera
 * gave: the planes in RGB and HSV, the right view, the disparity, the
 * confidence and the stamps, bit for bit; seek lands on the frame asked for;
 * paced playback never gives a frame before its recorded time; and the
 * recording's life around the camera (one at a time, never over an existing
 * file or through a link, ended by the camera's close).
 */
class RecordingTest {
    private static final int FRAMES = 20;

    /** What the live camera gave for one frame; null where the grab's form gave nothing. */
    static final class LiveFrame {
        int mode;
        int[] planes;
        int[] right;
        float[] disparity;
        byte[] confidence;
        long stamp;
    }

    /**
     * Grabs {@code count} frames while recording to {@code file}, through
     * every grab form in turn, and keeps what each returned.
     */
    static List<LiveFrame> recordLive(StereoCamera camera, Path file, int count) {
        int pixels = camera.rows() * camera.cols();
        List<LiveFrame> frames = new ArrayList<>();
        try (StereoRecording recording = camera.startRecording(file)) {
            for (int i = 0; i < count; i++) {
                LiveFrame frame = new LiveFrame();
                frame.mode = i % 2 == 0 ? RGB : HSV;
                frame.planes = new int[3 * pixels];
                switch (i % 4) {
                    case 0:
                        frame.disparity = new float[pixels];
                        frame.confidence = new byte[pixels];
                        camera.grabInto(frame.planes, frame.mode, frame.disparity, frame.confidence);
                        break;
                    case 1:
                        frame.disparity = new float[pixels];
                        camera.grabInto(frame.planes, frame.mode, frame.disparity);
                        break;
                    case 2:
                        camera.grabInto(frame.planes, frame.mode);
                        break;
                    default:
                        frame.planes = camera.grab(frame.mode);
                        break;
                }
                if (frame.disparity != null) {
                    frame.right = new int[3 * pixels];
                    camera.rightViewInto(frame.right, frame.mode);
                }
                frame.stamp = camera.timestampMicros();
                frames.add(frame);
            }
            recording.close();
            assertEquals(count, recording.frames(), "frames written");
            assertEquals(Files.size(file), recording.bytes(), "bytes written");
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return frames;
    }

    /** The HSV planes of RGB planes, pixel by pixel, by the documented formula. */
    static int[] hsvOf(int[] rgb) {
        int plane = rgb.length / 3;
        int[] hsv = new int[rgb.length];
        for (int i = 0; i < plane; i++) {
            int[] pixel = TestFrames.hsv(rgb[i], rgb[plane + i], rgb[2 * plane + i]);
            hsv[i] = pixel[0];
            hsv[plane + i] = pixel[1];
            hsv[2 * plane + i] = pixel[2];
        }
        return hsv;
    }

    static void assertSame(int[] expected, int[] actual, String what) {
        for (int i = 0; i < expected.length; i++) {
            if (expected[i] != actual[i]) {
                throw new AssertionError(what + ": element " + i + " is " + actual[i] + ", live gave " + expected[i]);
            }
        }
    }

    static void assertSame(float[] expected, float[] actual, String what) {
        for (int i = 0; i < expected.length; i++) {
            if (Float.floatToIntBits(expected[i]) != Float.floatToIntBits(actual[i])) {
                throw new AssertionError(what + ": element " + i + " is " + actual[i] + ", live gave " + expected[i]);
            }
        }
    }

    /** Plays the next frame in full and checks it against what the live camera gave. */
    static void assertPlaysAsLive(StereoCamera player, LiveFrame live, String where) {
        int pixels = player.rows() * player.cols();
        int[] planes = new int[3 * pixels];
        int[] right = new int[3 * pixels];
        float[] disparity = new float[pixels];
        byte[] confidence = new byte[pixels];
        player.grabInto(planes, live.mode, disparity, confidence);
        assertEquals(live.stamp, player.timestampMicros(), where + ": stamp");
        assertSame(live.planes, planes, where + ": planes");
        player.rightViewInto(right, live.mode);
        if (live.right != null) {
            assertSame(live.right, right, where + ": right view");
        }
        if (live.disparity != null) {
            assertSame(live.disparity, disparity, where + ": disparity");
        }
        if (live.confidence != null) {
            assertArrayEquals(live.confidence, confidence, where + ": confidence");
        }
    }

    @ParameterizedTest(name = "{0} x {1}")
    @CsvSource({"240, 320", "480, 640"})
    void playbackGivesWhatTheLiveCameraGave(int rows, int cols, @TempDir Path dir) {
        Path file = dir.resolve("moving.mcap");
        List<LiveFrame> live;
        StereoGeometry geometry;
        try (StereoCamera camera = StereoCamera.open(rows, cols)) {
            geometry = camera.geometry();
            live = recordLive(camera, file, FRAMES);
        }
        int pixels = rows * cols;
        try (StereoCamera player = StereoCamera.openRecording(file)) {
            player.setPaced(false);
            assertEquals(rows, player.rows());
            assertEquals(cols, player.cols());
            assertEquals(geometry, player.geometry());
            assertEquals(FRAMES, player.frameCount());
            for (int i = 0; i < FRAMES; i++) {
                String where = rows + " x " + cols + ", frame " + i;
                assertEquals(i, player.frameIndex(), where + ": index");
                assertPlaysAsLive(player, live.get(i), where);
                // The other mode from the same recorded view: HSV as the
                // library computes it from the RGB played, and the reverse.
                player.seek(i);
                int[] other = player.grab(live.get(i).mode == RGB ? HSV : RGB);
                if (live.get(i).mode == RGB) {
                    assertSame(hsvOf(live.get(i).planes), other, where + ": HSV of the recorded view");
                } else {
                    assertSame(live.get(i).planes, hsvOf(other), where + ": RGB whose HSV live gave");
                }
            }
            StereoCameraException end = assertThrows(StereoCameraException.class,
                () -> player.grabInto(new int[3 * pixels], RGB));
            assertEquals("end of recording", end.label());
            assertTrue(end.getMessage().contains(file.toString()), end.getMessage());
        }
    }

    @Test
    void seekThenGrabGivesThatFrame(@TempDir Path dir) {
        Path file = dir.resolve("seek.mcap");
        List<LiveFrame> live;
        try (StereoCamera camera = StereoCamera.open()) {
            live = recordLive(camera, file, 10);
        }
        try (StereoCamera player = StereoCamera.openRecording(file)) {
            player.setPaced(false);
            for (int frame : new int[] {7, 0, 9, 3, 4}) {
                player.seek(frame);
                assertPlaysAsLive(player, live.get(frame), "after seek(" + frame + ")");
                assertEquals(frame + 1, player.frameIndex());
            }
            player.seek(player.frameCount());
            assertEquals("end of recording",
                assertThrows(StereoCameraException.class, () -> player.grab(RGB)).label());
            assertThrows(IllegalArgumentException.class, () -> player.seek(-1));
            assertThrows(IllegalArgumentException.class, () -> player.seek(player.frameCount() + 1));
        }
    }

    /**
     * Paced, a frame is never given before its stamp's distance from the
     * first frame has passed: a lower bound, which no slow machine can break.
     */
    @Test
    void pacedPlaybackGivesNoFrameBeforeItsTime(@TempDir Path dir) {
        Path file = dir.resolve("paced.mcap");
        List<LiveFrame> live;
        try (StereoCamera camera = StereoCamera.open()) {
            live = recordLive(camera, file, 8);
        }
        try (StereoCamera player = StereoCamera.openRecording(file)) {
            // Taken before the first grab: the pace counts from that grab's start.
            long start = System.nanoTime();
            for (int i = 0; i < live.size(); i++) {
                player.grab(RGB);
                long now = System.nanoTime();
                long dueMicros = live.get(i).stamp - live.get(0).stamp;
                assertTrue((now - start) / 1000 >= dueMicros,
                    "frame " + i + " came " + (now - start) / 1000 + " us after the first grab began, before its "
                        + dueMicros + " us");
            }
        }
    }

    @Test
    void oneRecordingAtATimeAndTheCameraCloseEndsIt(@TempDir Path dir) {
        Path first = dir.resolve("first.mcap");
        StereoRecording recording;
        try (StereoCamera camera = StereoCamera.open()) {
            recording = camera.startRecording(first);
            assertThrows(IllegalStateException.class, () -> camera.startRecording(dir.resolve("second.mcap")));
            assertFalse(Files.exists(dir.resolve("second.mcap")));
            camera.grab(RGB);
            camera.grab(RGB);
        }
        // The camera's close finished the file: it plays, with an index.
        assertEquals(2, recording.frames());
        recording.close();
        try (StereoCamera player = StereoCamera.openRecording(first)) {
            assertEquals(2, player.frameCount());
        }
        try (StereoCamera camera = StereoCamera.open()) {
            camera.startRecording(dir.resolve("again.mcap")).close();
            // Closed, the camera may record again.
            try (StereoRecording again = camera.startRecording(dir.resolve("again2.mcap"))) {
                camera.grab(RGB);
            }
        }
    }

    @Test
    void anExistingFileOrALinkIsNeverWrittenUnlessAsked(@TempDir Path dir) throws IOException {
        Path existing = dir.resolve("existing.mcap");
        Files.write(existing, "keep me".getBytes(StandardCharsets.US_ASCII));
        Path target = dir.resolve("target");
        Files.write(target, "keep me too".getBytes(StandardCharsets.US_ASCII));
        Path link = Files.createSymbolicLink(dir.resolve("link.mcap"), target);
        try (StereoCamera camera = StereoCamera.open()) {
            UncheckedIOException refused = assertThrows(UncheckedIOException.class,
                () -> camera.startRecording(existing));
            assertTrue(refused.getMessage().contains(existing.toString()), refused.getMessage());
            assertEquals("keep me", Files.readString(existing));
            for (boolean replace : new boolean[] {false, true}) {
                UncheckedIOException throughLink = assertThrows(UncheckedIOException.class,
                    () -> camera.startRecording(link, replace));
                assertTrue(throughLink.getMessage().contains(link.toString()), throughLink.getMessage());
                assertEquals("keep me too", Files.readString(target));
            }
            try (StereoRecording replaced = camera.startRecording(existing, true)) {
                camera.grab(RGB);
            }
        }
        try (StereoCamera player = StereoCamera.openRecording(existing)) {
            assertEquals(1, player.frameCount());
        }
    }

    @Test
    void theToolDescribesARecording(@TempDir Path dir) throws IOException {
        Path file = dir.resolve("described.mcap");
        List<LiveFrame> live;
        StereoGeometry geometry;
        try (StereoCamera camera = StereoCamera.open()) {
            geometry = camera.geometry();
            live = recordLive(camera, file, 3);
        }
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        java.io.ByteArrayOutputStream err = new java.io.ByteArrayOutputStream();
        assertEquals(0, RecordingTool.run(new String[] {"info", file.toString()},
            new java.io.PrintStream(out, true, StandardCharsets.UTF_8), new java.io.PrintStream(err, true,
                StandardCharsets.UTF_8)), err.toString(StandardCharsets.UTF_8));
        String text = out.toString(StandardCharsets.UTF_8);
        for (String expected : new String[] {
            "  /stereo/left/image_rect_color  sensor_msgs/msg/Image (cdr), 3 messages",
            "  /stereo/right/image_rect_color  sensor_msgs/msg/Image (cdr), 3 messages",
            "  /stereo/left/camera_info  sensor_msgs/msg/CameraInfo (cdr), 3 messages",
            "  /stereo/right/camera_info  sensor_msgs/msg/CameraInfo (cdr), 3 messages",
            "frames: 3",
            String.format(java.util.Locale.ROOT, "duration: %.3f s", (live.get(2).stamp - live.get(0).stamp) / 1e6),
            "geometry: " + geometry.rows() + " x " + geometry.cols() + " (rows x cols), " + geometry.disparities()
                + " disparities"}) {
            assertTrue(text.contains(expected), "missing '" + expected + "' in:\n" + text);
        }
        Path notOne = Files.write(dir.resolve("not-one.mcap"), "no".getBytes(StandardCharsets.US_ASCII));
        assertEquals(1, RecordingTool.run(new String[] {"info", notOne.toString()}, new java.io.PrintStream(out),
            new java.io.PrintStream(err)));
        assertEquals(2, RecordingTool.run(new String[] {"export"}, new java.io.PrintStream(out),
            new java.io.PrintStream(err)));
    }

    @Test
    void aPlayedRecordingIsNotALiveCamera(@TempDir Path dir) {
        Path file = dir.resolve("played.mcap");
        try (StereoCamera camera = StereoCamera.open()) {
            recordLive(camera, file, 1);
            assertThrows(IllegalStateException.class, () -> camera.frameCount());
            assertThrows(IllegalStateException.class, () -> camera.seek(0));
            // Playing opens no camera: it does not conflict with the open one.
            try (StereoCamera player = StereoCamera.openRecording(file)) {
                assertThrows(IllegalStateException.class, () -> player.startRecording(dir.resolve("again.mcap")));
                int[] right = new int[3 * player.rows() * player.cols()];
                assertThrows(IllegalStateException.class, () -> player.rightViewInto(right, RGB));
            }
        }
    }
}
