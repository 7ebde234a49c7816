package stereo;

/**
 * Runs in a child JVM: prints where the library was loaded from, the
 * loader's notice (one line, possibly empty), and the length of one grab.
 *
 * <pre>
 * ChildLibrary
 * </pre>
 */
public final class ChildLibrary {
    public static void main(String[] args) {
        BrimletLibrary library = BrimletLibrary.loaded();
        System.out.println("path " + library.path());
        System.out.println("notice " + library.notice());
        System.out.println("grab " + new brimlet().cppGrabImage(null, false, 1).length);
    }

    private ChildLibrary() {}
}
