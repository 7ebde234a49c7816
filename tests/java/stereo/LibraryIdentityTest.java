package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * A library's build is read from its file, wherever the line lies: the
 * reader holds a window of the file at a time, and a line across the edge of
 * one window is found all the same.
 */
class LibraryIdentityTest {
    private static final String MARK = "stereo_brimlet identity: ";
    /** The reader's window. */
    private static final int WINDOW = 1 << 20;

    @TempDir Path root;

    static Stream<Arguments> files() {
        return Stream.of(
            Arguments.of("at the start", file(0, MARK + "variant A, 240 x 320, version 0.1.0\0", 100),
                "variant A, 240 x 320, version 0.1.0"),
            Arguments.of("across the first window's end", file(WINDOW - 10, MARK + "variant B\0", 50), "variant B"),
            Arguments.of("its text across the first window's end", file(WINDOW - 30, MARK + "variant B\0", 50),
                "variant B"),
            Arguments.of("just after the first window", file(WINDOW + 3, MARK + "variant B\0", 50), "variant B"),
            Arguments.of("ending the file, no end mark", file(3 * WINDOW, MARK + "variant A", 0), "variant A"),
            Arguments.of("the first of two", file(10, MARK + "one\0" + MARK + "two\0", 10), "one"),
            Arguments.of("too long: cut", file(10, MARK + "x".repeat(400), 10), "x".repeat(200 - MARK.length())),
            Arguments.of("cut by the file's end", file(100, MARK.substring(0, 10), 0), null),
            Arguments.of("none", file(2 * WINDOW, "", 5), null));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void theBuildIsReadWhereverItsLineLies(String where, byte[] bytes, String expected) throws IOException {
        Path library = root.resolve("library.so");
        Files.write(library, bytes);
        try (FileChannel channel = FileChannel.open(library)) {
            assertEquals(expected, LibraryIdentity.identityOf(channel));
        }
    }

    /** A file of before bytes of padding, then text, then after bytes of padding. */
    private static byte[] file(int before, String text, int after) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (int i = 0; i < before; i++) {
            out.write(i % 251 == 0 ? 0 : 's');
        }
        out.writeBytes(text.getBytes(StandardCharsets.US_ASCII));
        out.writeBytes(new byte[after]);
        return out.toByteArray();
    }
}
