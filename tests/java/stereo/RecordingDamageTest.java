package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;
import static stereo.TestFrames.RGB;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Recordings that are damaged, cut short, of another kind or no file at
 * all: opening or playing them throws a clean exception naming the file, or
 * plays frames that are exactly those recorded (never a frame with wrong
 * pixels), and a recording cut short plays every frame written whole.  A
 * full disk while recording (a small tmpfs, when the test may mount one)
 * ends the recording with the error thrown once, and the frames written
 * before it play.
 */
class RecordingDamageTest {
    private static final int FRAMES = 4;

    @TempDir
    static Path dir;
    private static Path original;
    private static StereoGeometry geometry;
    /** The RGB planes the live camera gave, by stamp. */
    private static final Map<Long, int[]> LIVE = new HashMap<>();
    private static final List<Long> STAMPS = new ArrayList<>();
    /** The file's size after each frame was written: where each frame's chunk and indexes end. */
    private static final long[] FRAME_ENDS = new long[FRAMES];
    private static long originalSize;

    @BeforeAll
    static void record() throws IOException, InterruptedException {
        original = dir.resolve("original.mcap");
        try (StereoCamera camera = StereoCamera.open()) {
            geometry = camera.geometry();
            try (StereoRecording recording = camera.startRecording(original)) {
                for (int i = 0; i < FRAMES; i++) {
                    int[] planes = camera.grab(RGB);
                    LIVE.put(camera.timestampMicros(), planes);
                    STAMPS.add(camera.timestampMicros());
                    // The thread writes behind the grab: wait for this frame's end.
                    while (recording.frames() < i + 1) {
                        Thread.sleep(1);
                    }
                    FRAME_ENDS[i] = recording.bytes();
                }
            }
        }
        originalSize = Files.size(original);
    }

    /** A copy of the recording changed by {@code change}, named after the case. */
    private static Path damaged(String name, byte[] bytes) throws IOException {
        Path file = dir.resolve(name + ".mcap");
        Files.write(file, bytes);
        return file;
    }

    private static byte[] originalBytes() throws IOException {
        return Files.readAllBytes(original);
    }

    /**
     * Opens and plays {@code file} to its end: returns the frames played, each
     * checked to be a recorded frame, in order; -1 when opening threw. Every
     * exception must be a clean one that names the file.
     */
    private static int playChecked(Path file) {
        StereoCamera player;
        try {
            player = StereoCamera.openRecording(file);
        } catch (StereoCameraException | UncheckedIOException refused) {
            assertTrue(refused.getMessage().contains(file.toString()), "names the file: " + refused.getMessage());
            return -1;
        }
        try (StereoCamera played = player) {
            played.setPaced(false);
            assertEquals(geometry.rows(), played.rows());
            assertEquals(geometry.cols(), played.cols());
            assertEquals(geometry.disparities(), played.disparities());
            assertEquals(geometry.focalLengthPixels(), played.geometry().focalLengthPixels());
            assertEquals(geometry.principalRow(), played.geometry().principalRow());
            assertEquals(geometry.principalCol(), played.geometry().principalCol());
            assertEquals(geometry.baselineMetres(), played.geometry().baselineMetres(),
                1e-12 * geometry.baselineMetres());
            int[] planes = new int[3 * played.rows() * played.cols()];
            int count = 0;
            long previousStamp = -1;
            while (true) {
                try {
                    played.grabInto(planes, RGB);
                } catch (StereoCameraException ended) {
                    if (!ended.label().equals("end of recording")) {
                        assertTrue(ended.getMessage().contains(file.toString()), "names the file: "
                            + ended.getMessage());
                    }
                    return count;
                }
                long stamp = played.timestampMicros();
                int[] live = LIVE.get(stamp);
                assertNotNull(live, file + ": frame " + count + " has a stamp never recorded: " + stamp);
                assertTrue(stamp > previousStamp, file + ": frame " + count + " is out of order");
                assertTrue(Arrays.equals(live, planes), file + ": frame " + count + " has wrong pixels");
                previousStamp = stamp;
                count++;
                assertTrue(count <= FRAMES, file + ": more frames than were recorded");
            }
        }
    }

    @Test
    void theOriginalPlaysWhole() {
        assertEquals(FRAMES, playChecked(original));
    }

    @Test
    void filesThatAreNoRecordingAreRefusedByName() throws IOException {
        byte[] bytes = originalBytes();
        byte[] futureVersion = bytes.clone();
        futureVersion[5] = '1';
        futureVersion[futureVersion.length - 3] = '1';
        Map<String, byte[]> cases = new HashMap<>();
        cases.put("empty", new byte[0]);
        cases.put("magic-only", Arrays.copyOf(bytes, 8));
        cases.put("text", "this is not a recording\n".getBytes(StandardCharsets.US_ASCII));
        cases.put("png", new byte[] {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13});
        cases.put("future-major-version", futureVersion);
        for (Map.Entry<String, byte[]> c : cases.entrySet()) {
            Path file = damaged(c.getKey(), c.getValue());
            assertEquals(-1, playChecked(file), c.getKey() + " must be refused at open");
        }
    }

    @Test
    void whatIsNoFileIsRefusedByName() throws IOException, InterruptedException {
        Path directory = Files.createDirectory(dir.resolve("a-directory.mcap"));
        Path fifo = dir.resolve("a-fifo.mcap");
        Process mkfifo = new ProcessBuilder("mkfifo", fifo.toString()).inheritIO().start();
        assertTrue(mkfifo.waitFor(30, TimeUnit.SECONDS) && mkfifo.exitValue() == 0, "mkfifo");
        Path linkToFifo = Files.createSymbolicLink(dir.resolve("link-to-fifo.mcap"), fifo);
        Path linkToDirectory = Files.createSymbolicLink(dir.resolve("link-to-directory.mcap"), directory);
        for (Path file : new Path[] {directory, fifo, linkToFifo, linkToDirectory}) {
            assertEquals(-1, playChecked(file), file + " must be refused at open");
        }
        UncheckedIOException missing = assertThrows(UncheckedIOException.class,
            () -> StereoCamera.openRecording(dir.resolve("missing.mcap")));
        assertTrue(missing.getMessage().contains("missing.mcap"), missing.getMessage());
    }

    @Test
    void anUnreadableFileIsRefusedByName() throws IOException {
        Path file = damaged("unreadable", originalBytes());
        Files.setPosixFilePermissions(file, PosixFilePermissions.fromString("---------"));
        Assumptions.assumeFalse(Files.isReadable(file), "the tests run as root, who reads any file");
        assertEquals(-1, playChecked(file));
    }

    /** A recording killed while writing a frame, or before its summary, plays every frame written whole. */
    @Test
    void aRecordingCutShortPlaysEveryWholeFrame() throws IOException {
        byte[] bytes = originalBytes();
        for (int frame = 0; frame < FRAMES; frame++) {
            long chunkStart = frame == 0 ? 0 : FRAME_ENDS[frame - 1];
            long inside = (chunkStart + FRAME_ENDS[frame]) / 2;
            Path torn = damaged("torn-in-frame-" + frame, Arrays.copyOf(bytes, (int) inside));
            int played = playChecked(torn);
            // A file without its first frame has no stereo frame at all.
            assertEquals(frame == 0 ? -1 : frame, played, torn.toString());
            Path whole = damaged("cut-after-frame-" + frame, Arrays.copyOf(bytes, (int) FRAME_ENDS[frame]));
            assertEquals(frame + 1, playChecked(whole), whole.toString());
        }
        for (long cut : new long[] {originalSize - 1, originalSize - 8, originalSize - 30, FRAME_ENDS[FRAMES - 1] + 5}) {
            Path file = damaged("cut-at-" + cut, Arrays.copyOf(bytes, (int) cut));
            assertEquals(FRAMES, playChecked(file), file.toString());
        }
    }

    /**
     * A byte flipped anywhere (all of the first and last 300 bytes, the
     * metadata, and 200 places between): refused, or frames that are exactly
     * those recorded, with the recorded geometry.
     */
    @Test
    void aFlippedByteNeverGivesAWrongFrame() throws IOException {
        byte[] bytes = originalBytes();
        List<Integer> positions = new ArrayList<>();
        for (int i = 0; i < Math.min(300, bytes.length); i++) {
            positions.add(i);
            positions.add(bytes.length - 1 - i);
        }
        for (int i = 0; i < 200; i++) {
            positions.add((int) ((long) bytes.length * i / 200));
        }
        // Every byte of the stereo_brimlet metadata's entries, which no chunk CRC covers.
        int from = indexOf(bytes, "disparities") - 80;
        int to = indexOf(bytes, "principal_col") + 40;
        assertTrue(from > 0 && to > from, "the metadata is in the file");
        for (int i = from; i < to; i++) {
            positions.add(i);
        }
        Path file = dir.resolve("flipped.mcap");
        for (int position : positions) {
            byte[] flipped = bytes.clone();
            flipped[position] ^= 0x5a;
            Files.write(file, flipped);
            try {
                playChecked(file);
            } catch (AssertionError wrong) {
                throw new AssertionError("byte " + position + " flipped: " + wrong.getMessage(), wrong);
            }
        }
    }

    private static int indexOf(byte[] bytes, String text) {
        byte[] wanted = text.getBytes(StandardCharsets.US_ASCII);
        for (int i = 0; i + wanted.length <= bytes.length; i++) {
            if (Arrays.equals(bytes, i, i + wanted.length, wanted, 0, wanted.length)) {
                return i;
            }
        }
        return -1;
    }

    /**
     * A recording process killed (SIGKILL) after about 20 frames leaves a file
     * that plays every frame written whole, each as grabbed, and then ends.
     */
    @Test
    void aKilledRecordingPlaysEveryFrameWrittenWhole() throws Exception {
        Path file = dir.resolve("killed.mcap");
        List<String> command = List.of(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
            "-Xcheck:jni", "-XX:-CreateCoredumpOnCrash",
            "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-cp", codeOf(brimlet.class) + java.io.File.pathSeparator + codeOf(ChildRecording.class),
            ChildRecording.class.getName(), file.toString());
        Path errors = dir.resolve("killed.err");
        ProcessBuilder builder = new ProcessBuilder(command).redirectError(errors.toFile());
        builder.environment().put("SIMCAM_BUILTIN_SCENE", "moving");
        Process child = builder.start();
        Map<Long, Integer> grabbed = new HashMap<>();
        long lastStamp = -1;
        try (java.io.BufferedReader lines = new java.io.BufferedReader(
                new java.io.InputStreamReader(child.getInputStream(), StandardCharsets.US_ASCII))) {
            String line;
            while ((line = lines.readLine()) != null) {
                String[] fields = line.split(" ");
                lastStamp = Long.parseLong(fields[0]);
                grabbed.put(lastStamp, Integer.parseInt(fields[1]));
                if (grabbed.size() == 20) {
                    // SIGKILL, by kill(1): Process.destroyForcibly would close this pipe too.
                    new ProcessBuilder("kill", "-KILL", Long.toString(child.pid())).inheritIO().start().waitFor();
                }
            }
        } finally {
            child.destroyForcibly();
            child.waitFor();
        }
        assertTrue(grabbed.size() >= 20, "the child grabbed " + grabbed.size() + " frames; its stderr:\n"
            + Files.readString(errors));
        try (StereoCamera player = StereoCamera.openRecording(file)) {
            player.setPaced(false);
            int[] planes = new int[3 * player.rows() * player.cols()];
            long played = 0;
            long previous = -1;
            while (true) {
                try {
                    player.grabInto(planes, RGB);
                } catch (StereoCameraException end) {
                    assertEquals("end of recording", end.label(), end.getMessage());
                    break;
                }
                long stamp = player.timestampMicros();
                assertTrue(stamp > previous, "frame " + played + " is out of order");
                previous = stamp;
                Integer hash = grabbed.get(stamp);
                // A frame added just before the kill, whose line was never printed.
                assertTrue(hash != null || stamp > lastStamp, "frame " + played + " was never grabbed");
                if (hash != null) {
                    assertEquals(hash.intValue(), Arrays.hashCode(planes), "frame " + played + " pixels");
                }
                played++;
            }
            // The queue holds at most 8 frames not yet written whole.
            assertTrue(played >= 20 - 8, "frames played: " + played);
            // None missing up to the last one played.
            long last = previous;
            long before = grabbed.keySet().stream().filter(stamp -> stamp <= last).count();
            assertEquals(before + (last > lastStamp ? 1 : 0), played, "frames grabbed up to the last played");
        }
    }

    private static String codeOf(Class<?> type) throws java.net.URISyntaxException {
        return Path.of(type.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    /** A full disk (a tmpfs of 1 MiB) ends the recording with its error thrown once; what was written plays. */
    @Test
    void aFullDiskEndsTheRecordingAndWhatWasWrittenPlays() throws IOException, InterruptedException {
        Path mount = Files.createDirectory(dir.resolve("small-disk"));
        Process mounting = new ProcessBuilder("mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount.toString())
            .redirectErrorStream(true).start();
        String mountOutput = new String(mounting.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        Assumptions.assumeTrue(mounting.waitFor(30, TimeUnit.SECONDS) && mounting.exitValue() == 0,
            "a tmpfs cannot be mounted here (root and CAP_SYS_ADMIN are needed): " + mountOutput);
        try {
            Path file = mount.resolve("full.mcap");
            Map<Long, int[]> live = new HashMap<>();
            List<UncheckedIOException> thrown = new ArrayList<>();
            long written;
            try (StereoCamera camera = StereoCamera.open()) {
                StereoRecording recording = camera.startRecording(file);
                for (int i = 0; i < 80 && thrown.isEmpty(); i++) {
                    try {
                        int[] planes = camera.grab(RGB);
                        live.put(camera.timestampMicros(), planes);
                    } catch (UncheckedIOException full) {
                        thrown.add(full);
                    }
                }
                camera.grab(RGB);  // the recording is over: grabs go on without it
                try {
                    recording.close();
                } catch (UncheckedIOException full) {
                    thrown.add(full);
                }
                written = recording.frames();
            }
            assertEquals(1, thrown.size(), "the disk error is thrown once");
            String message = thrown.get(0).getMessage();
            assertTrue(message.contains(file.toString()) && message.contains("No space left on device"), message);
            assertTrue(written > 0 && written < 80, "frames written before the disk was full: " + written);
            try (StereoCamera player = StereoCamera.openRecording(file)) {
                player.setPaced(false);
                int[] planes = new int[3 * player.rows() * player.cols()];
                for (long i = 0; i < written; i++) {
                    player.grabInto(planes, RGB);
                    int[] expected = live.get(player.timestampMicros());
                    assertTrue(expected != null && Arrays.equals(expected, planes), "frame " + i);
                }
                assertEquals("end of recording",
                    assertThrows(StereoCameraException.class, () -> player.grabInto(planes, RGB)).label());
            }
        } finally {
            Process unmounting = new ProcessBuilder("umount", mount.toString()).inheritIO().start();
            if (!unmounting.waitFor(30, TimeUnit.SECONDS) || unmounting.exitValue() != 0) {
                fail("the tmpfs at " + mount + " could not be unmounted");
            }
        }
    }
}
