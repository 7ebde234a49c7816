package stereo;

import static stereo.TreeRemoval.leftoversSaid;
import static stereo.TreeRemoval.sayLeftovers;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Loads the native library: the file {@code -Dstereo_brimlet.library} names
 * when set, and nothing else; otherwise an installed {@code stereo_brimlet}
 * (found on {@code java.library.path}) when there is one of this jar's build
 * (its file names the build: variant, size, version), otherwise the copy this
 * jar carries for the running platform under {@code native/<os>-<arch>/},
 * saying on standard error and in {@link BrimletLibrary#notice()} why an
 * installed one was passed over; then has the library describe itself and
 * refuses one that does not match the jar ({@link BrimletLibrary}).
 *
 * <p>Only absolute folders are searched for an installed library: an empty
 * entry, {@code .} and every other relative entry (an empty one is what
 * {@code export LD_LIBRARY_PATH=/opt/x:$LD_LIBRARY_PATH} leaves when it was
 * unset) name the folder the program was started in, which may be
 * {@code /tmp}, filled by anyone. An installed or named file is used only when
 * it and every folder and link on its way are the user's or root's and no one
 * else can write them ({@link PosixTrust}); it is opened without following
 * links, checked and its build read through that descriptor, and that
 * descriptor is what is loaded ({@link DescriptorLibrary}). There is no search
 * by name afterwards: when none is found, or the one found is passed over, the
 * jar's copy serves. A named file that fails a check is refused with the
 * reason: the user asked for exactly that file.
 *
 * <p>The jar's copy ({@link JarPayload}) is extracted once into a folder of
 * the user's own ({@link PrivateFolder}); the first place that works serves:
 * <ol>
 *   <li>the cache: {@code $XDG_CACHE_HOME/stereo_brimlet}, else
 *       {@code $HOME/.cache/stereo_brimlet}, else
 *       {@code <user.home>/.cache/stereo_brimlet};</li>
 *   <li>{@code <java.io.tmpdir>/stereo_brimlet-<user>};</li>
 *   <li>a fresh private folder in {@code java.io.tmpdir}, removed again once
 *       the libraries are loaded.</li>
 * </ol>
 * With {@code -Dstereo_brimlet.tmpdir} set (an absolute path), the cache is
 * not tried and that folder stands for {@code java.io.tmpdir}, checked as it
 * would be.
 */
final class BrimletLoader {
    private static final String LIBRARY = "stereo_brimlet";
    private static final String LIBRARY_FILE = System.mapLibraryName(LIBRARY);
    /** The one library file to load, instead of any installed one or the jar's. */
    static final String LIBRARY_PROPERTY = "stereo_brimlet.library";
    /** The folder the jar's copy goes to, instead of the cache and java.io.tmpdir. */
    static final String TMPDIR_PROPERTY = "stereo_brimlet.tmpdir";

    private BrimletLoader() {}

    static BrimletLibrary load() {
        String named = System.getProperty(LIBRARY_PROPERTY);
        if (named != null) {
            return loadNamed(named);
        }
        // An installed library of another build would be refused once loaded,
        // and a loaded library stays: look at its file first, and pass it over
        // for the jar's own copy.
        String passedOver = "";
        Path candidate = installedLibrary();
        if (candidate != null) {
            String why;
            try (DescriptorLibrary installed = DescriptorLibrary.open(candidate)) {
                why = mismatch(installed.identity());
                if (why == null) {
                    Path loaded = installed.load();
                    sayLeftovers();
                    return BrimletLibrary.describeAndCheck(loaded, "");
                }
            } catch (IOException | RuntimeException e) {
                why = cannotBeUsed(e);
            }
            passedOver = "the installed " + candidate + why + ": the jar's own copy is used";
            System.err.println("stereo_brimlet: " + passedOver);
        }
        String platform = JarPayload.platform();
        Path loaded;
        try {
            loaded = loadFromJar(JarPayload.of(platform), places());
        } catch (IOException | RuntimeException | UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load " + LIBRARY + ": "
                + (candidate == null ? "none installed in an absolute folder of java.library.path" : passedOver)
                + ", and the jar's own for " + platform + " failed: " + e.getMessage() + leftoversSaid());
            error.initCause(e);
            throw error;
        }
        sayLeftovers();
        return BrimletLibrary.describeAndCheck(loaded, passedOver);
    }

    /**
     * Loads exactly the file named by the property, after the checks an
     * installed one passes; refuses it with the reason otherwise. Falling
     * back to another library would hide that the one asked for is not used.
     */
    private static BrimletLibrary loadNamed(String named) {
        String why;
        Throwable cause = null;
        try {
            if (named.isEmpty()) {
                throw new IOException("names no file");
            }
            try (DescriptorLibrary library = DescriptorLibrary.open(Path.of(named).toAbsolutePath())) {
                why = mismatch(library.identity());
                if (why == null) {
                    Path loaded = library.load();
                    sayLeftovers();
                    return BrimletLibrary.describeAndCheck(loaded, "");
                }
            }
        } catch (IOException | RuntimeException | UnsatisfiedLinkError e) {
            why = cannotBeUsed(e);
            cause = e;
        }
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load " + LIBRARY + ": -D" + LIBRARY_PROPERTY
            + "=" + named + why + "; no other library is tried");
        error.initCause(cause);
        throw error;
    }

    /** Null when identity is this jar's build, else why the library is not used. */
    private static String mismatch(String identity) {
        String jar = BrimletLibrary.jarIdentity();
        if (jar.equals(identity)) {
            return null;
        }
        return (identity == null ? " does not say which build it is" : " is " + identity) + ", not this jar's " + jar;
    }

    private static String cannotBeUsed(Throwable e) {
        return " cannot be used: " + (e.getClass() == IOException.class ? e.getMessage() : reason(e));
    }

    /**
     * Where System.loadLibrary would look first: the library's file name in
     * the JVM's own library folders, then in java.library.path's; only
     * absolute folders. An empty entry, "." and any other relative entry
     * name the folder the program was started in (such as /tmp), which
     * anyone may have chosen and filled: never searched. Null when no
     * absolute folder has the file.
     */
    private static Path installedLibrary() {
        for (String property : List.of("sun.boot.library.path", "java.library.path")) {
            for (String folder : System.getProperty(property, "").split(java.io.File.pathSeparator)) {
                if (!folder.startsWith("/")) {
                    continue;
                }
                Path candidate = Path.of(folder).resolve(LIBRARY_FILE);
                // Found as the JVM finds it (a link to nothing is nothing); then checked.
                if (Files.exists(candidate)) {
                    return candidate;
                }
            }
        }
        return null;
    }

    /**
     * The places for the jar's copy: in the folder the property names, else
     * the cache and java.io.tmpdir. A relative folder would be wherever the
     * program was started: refused, as on java.library.path.
     */
    private static List<PrivateFolder> places() throws IOException {
        String user = System.getProperty("user.name", "user");
        String tmpdir = System.getProperty(TMPDIR_PROPERTY);
        if (tmpdir == null) {
            return PrivateFolder.candidates(PrivateFolder.cacheHome(),
                Path.of(System.getProperty("java.io.tmpdir", "/tmp")), user);
        }
        try {
            if (tmpdir.startsWith("/")) {
                return PrivateFolder.candidates(null, Path.of(tmpdir), user);
            }
        } catch (InvalidPathException e) {
            // Said below.
        }
        throw new IOException("-D" + TMPDIR_PROPERTY + "=" + tmpdir + " is not an absolute path");
    }

    /** Loads the payload's libraries from the first place that serves and returns the file stereo_brimlet was loaded from. */
    private static Path loadFromJar(JarPayload payload, List<PrivateFolder> places) throws IOException {
        List<String> reasons = new ArrayList<>();
        for (PrivateFolder place : places) {
            PrivateFolder.Checked checked;
            try {
                checked = place.prepare(payload.folderName(), payload.files());
            } catch (IOException | RuntimeException | Error e) {
                // Whatever one place throws (a folder too deep to walk was once a
                // StackOverflowError), the next is tried and the error says why.
                place.discard();
                reasons.add(place.describe() + ": " + reason(e));
                continue;
            }
            try {
                // Dependencies first: the JNI library's needed entries then
                // match the stand-ins already loaded, by their sonames.
                for (String name : payload.files().keySet()) {
                    DescriptorLibrary.load(checked.descriptors.get(name));
                }
            } finally {
                checked.close();
                place.discard();
            }
            Path library = checked.folder.resolve(LIBRARY_FILE);
            return payload.files().containsKey(LIBRARY_FILE) ? library : checked.folder;
        }
        throw new IOException("no place to put its files: " + String.join("; ", reasons));
    }

    /** A throwable's kind and message, for the reasons said. */
    static String reason(Throwable e) {
        String message = e.getMessage();
        String kind = e.getClass().getSimpleName();
        return message == null ? kind : kind + " " + message;
    }
}
