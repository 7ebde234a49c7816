package stereo;

// The class as a program of its own writes it, with no jar: the native
// method and the library's load, nothing else of this project.
public class brimlet {
    static {
        System.loadLibrary("stereo_brimlet");
    }

    public native int[] cppGrabImage(int[] resolution, boolean snapshot, int mode);

    // brimlet MODE SNAPSHOT: one grab, then its length and each plane's range.
    public static void main(String[] args) {
        int mode = Integer.parseInt(args[0]);
        boolean snapshot = Boolean.parseBoolean(args[1]);
        int[] planes = new brimlet().cppGrabImage(new int[] {0, 0}, snapshot, mode);
        int plane = planes.length / 3;
        StringBuilder line = new StringBuilder("length " + planes.length);
        for (int p = 0; p < 3; p++) {
            int min = Integer.MAX_VALUE;
            int max = Integer.MIN_VALUE;
            for (int i = p * plane; i < (p + 1) * plane; i++) {
                min = Math.min(min, planes[i]);
                max = Math.max(max, planes[i]);
            }
            line.append(", plane ").append(p).append(' ').append(min).append("..").append(max);
        }
        System.out.println(line);
    }
}
