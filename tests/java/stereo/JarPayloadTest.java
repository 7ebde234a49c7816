package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The jar's libraries of a platform: its index names plain files only, and
 * the folder they go to is named after every name and byte, so that two
 * payloads share a folder only when they are the same.
 */
class JarPayloadTest {
    @Test
    void theIndexKeepsPlainFileNamesInOrder() throws IOException {
        String index = "libPGRFlyCapture.so\n\n  libtriclops.so  \n../libevil.so\n.hidden\nsub/libx.so\n/abs.so\n"
            + "libstereo_brimlet.so\n";
        assertEquals(List.of("libPGRFlyCapture.so", "libtriclops.so", "libstereo_brimlet.so"),
            JarPayload.readIndex(stream(index), "the index"));
        IOException none = assertThrows(IOException.class,
            () -> JarPayload.readIndex(stream("\n../x.so\n.lock\n"), "the index"));
        assertEquals("the index names no library", none.getMessage());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "other bytes      | a=xy,b=z   | a=xy,b=w",
        "another name     | a=xy,b=z   | a=xy,c=z",
        "another order    | a=xy,b=z   | b=z,a=xy",
        "a byte moved     | ab=c       | a=bc",
        "a file more      | a=xy       | a=xy,b=",
    })
    void payloadsShareAFolderOnlyWhenTheSame(String difference, String one, String other) throws IOException {
        String name = new JarPayload("linux-x86_64", files(one)).folderName();
        assertTrue(name.matches("linux-x86_64-[0-9a-f]{64}"), name);
        assertEquals(name, new JarPayload("linux-x86_64", files(one)).folderName());
        assertNotEquals(name, new JarPayload("linux-x86_64", files(other)).folderName());
    }

    @Test
    void theJarCarriesThisPlatformsLibrariesTheJniLibraryLast() throws IOException {
        JarPayload payload = JarPayload.of(JarPayload.platform());
        List<String> names = List.copyOf(payload.files().keySet());
        assertEquals(System.mapLibraryName("stereo_brimlet"), names.get(names.size() - 1), names.toString());
        assertTrue(payload.files().values().stream().allMatch(bytes -> bytes.length > 0));
        assertTrue(payload.folderName().startsWith(JarPayload.platform() + "-"));
        IOException missing = assertThrows(IOException.class, () -> JarPayload.of("plan9-mips"));
        assertEquals("the jar carries no native/plan9-mips/libraries", missing.getMessage());
    }

    /** "a=xy,b=z": files a and b holding those bytes, in that order. */
    private static Map<String, byte[]> files(String table) {
        Map<String, byte[]> files = new LinkedHashMap<>();
        for (String file : table.split(",")) {
            String[] parts = file.split("=", -1);
            files.put(parts[0], parts[1].getBytes(StandardCharsets.US_ASCII));
        }
        return files;
    }

    private static ByteArrayInputStream stream(String text) {
        return new ByteArrayInputStream(text.getBytes(StandardCharsets.UTF_8));
    }
}
