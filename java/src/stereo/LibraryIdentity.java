package stereo;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;

/**
 * Reads the build a library names from its file (the line library_info.cpp
 * puts in it), without loading it: an installed library of another build
 * would be refused once loaded, and a loaded library stays.
 */
final class LibraryIdentity {
    /** Marks the library's line that names its build (library_info.cpp). */
    private static final byte[] IDENTITY = "stereo_brimlet identity: ".getBytes(StandardCharsets.US_ASCII);
    /** The longest identity line read, marker included. */
    private static final int IDENTITY_LINE = 200;

    private LibraryIdentity() {}

    /**
     * The build the open library names, such as "variant A, 240 x 320,
     * version 0.1.0", or null when it names none. Read a window at a time:
     * however large the file, little is held.
     */
    static String identityOf(FileChannel library) throws IOException {
        byte[] window = new byte[1 << 20];
        int filled = 0;
        long position = 0;
        boolean end = false;
        while (!end) {
            int read = library.read(ByteBuffer.wrap(window, filled, window.length - filled), position);
            if (read < 0) {
                end = true;
            } else {
                filled += read;
                position += read;
            }
            // Every start whose whole line is in the window (or ends with the file) is looked at now.
            int last = end ? filled - IDENTITY.length : filled - IDENTITY_LINE;
            for (int at = 0; at <= last; at++) {
                if (identityAt(window, at)) {
                    int stop = at + IDENTITY.length;
                    while (stop < filled && window[stop] != 0 && stop - at < IDENTITY_LINE) {
                        stop++;
                    }
                    return new String(window, at + IDENTITY.length, stop - at - IDENTITY.length,
                        StandardCharsets.US_ASCII);
                }
            }
            int keep = Math.max(0, last + 1);
            System.arraycopy(window, keep, window, 0, filled - keep);
            filled -= keep;
        }
        return null;
    }

    private static boolean identityAt(byte[] bytes, int at) {
        for (int i = 0; i < IDENTITY.length; i++) {
            if (bytes[at + i] != IDENTITY[i]) {
                return false;
            }
        }
        return true;
    }
}
