package stereo.bench;

import java.util.Arrays;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Scalar;
import org.opencv.imgproc.Imgproc;

/**
 * BlobBenchmark's work done with OpenCV's Java bindings: the planes into one
 * Mat, Core.inRange on each plane (the red hues 340 to 20 as two ranges),
 * Imgproc.connectedComponentsWithStats with 8-connectivity, then in Java
 * the median disparity of each of the largest components of at least 20
 * pixels. Every Mat and array is made once; the native library's path is
 * the system property opencv.library.
 */
public final class OpenCvBlobs implements BlobBenchmark.Finder {
    private static final int ROWS = BlobBenchmark.ROWS;
    private static final int COLS = BlobBenchmark.COLS;
    private static final int MINIMUM_AREA = 20;

    static {
        System.load(System.getProperty("opencv.library"));
    }

    private final Mat planes = new Mat(3 * ROWS, COLS, CvType.CV_32S);
    private final Mat hue = planes.rowRange(0, ROWS);
    private final Mat saturation = planes.rowRange(ROWS, 2 * ROWS);
    private final Mat value = planes.rowRange(2 * ROWS, 3 * ROWS);
    private final Mat mask = new Mat();
    private final Mat other = new Mat();
    private final Mat labels = new Mat();
    private final Mat stats = new Mat();
    private final Mat centroids = new Mat();
    private final Scalar redHighFrom = new Scalar(340);
    private final Scalar redHighTo = new Scalar(360);
    private final Scalar redLowFrom = new Scalar(0);
    private final Scalar redLowTo = new Scalar(20);
    private final Scalar saturated = new Scalar(1);
    private final Scalar valueFrom = new Scalar(100);
    private final Scalar valueTo = new Scalar(255);
    private final int[] labelOf = new int[ROWS * COLS];
    private final int[] stat = new int[5 * ROWS * COLS];
    private final int[] kept = new int[BlobBenchmark.CAPACITY];
    private final int[] slotOf = new int[ROWS * COLS];
    private final int[] start = new int[BlobBenchmark.CAPACITY + 1];
    private final int[] next = new int[BlobBenchmark.CAPACITY];
    private final float[] values = new float[ROWS * COLS];
    final double[] median = new double[BlobBenchmark.CAPACITY];

    public OpenCvBlobs() {
        Arrays.fill(slotOf, -1);
    }

    @Override
    public int find(int[] hsvPlanes, float[] disparity, byte[] confidence) {
        planes.put(0, 0, hsvPlanes);
        Core.inRange(hue, redHighFrom, redHighTo, mask);
        Core.inRange(hue, redLowFrom, redLowTo, other);
        Core.bitwise_or(mask, other, mask);
        Core.inRange(saturation, saturated, saturated, other);
        Core.bitwise_and(mask, other, mask);
        Core.inRange(value, valueFrom, valueTo, other);
        Core.bitwise_and(mask, other, mask);
        int count = Imgproc.connectedComponentsWithStats(mask, labels, stats, centroids, 8, CvType.CV_32S);
        stats.get(0, 0, stat);
        // The largest components (label 0 is the background), by selection.
        int n = 0;
        for (int label = 1; label < count; label++) {
            int area = stat[5 * label + Imgproc.CC_STAT_AREA];
            if (area < MINIMUM_AREA) {
                continue;
            }
            int at = Math.min(n, kept.length - 1);
            if (n == kept.length && area <= stat[5 * kept[at] + Imgproc.CC_STAT_AREA]) {
                continue;
            }
            kept[at] = label;
            while (at > 0 && stat[5 * kept[at - 1] + Imgproc.CC_STAT_AREA] < area) {
                int t = kept[at - 1];
                kept[at - 1] = kept[at];
                kept[at] = t;
                at--;
            }
            n = Math.min(n + 1, kept.length);
        }
        // The median disparity of each, from its measured pixels.
        labels.get(0, 0, labelOf);
        int total = 0;
        for (int k = 0; k < n; k++) {
            slotOf[kept[k]] = k;
            start[k] = total;
            total += stat[5 * kept[k] + Imgproc.CC_STAT_AREA];
            next[k] = start[k];
        }
        for (int i = 0; i < labelOf.length; i++) {
            int k = slotOf[labelOf[i]];
            if (k >= 0 && disparity[i] > 0 && confidence[i] > 0) {
                values[next[k]++] = disparity[i];
            }
        }
        for (int k = 0; k < n; k++) {
            int m = next[k] - start[k];
            Arrays.sort(values, start[k], next[k]);
            median[k] = m == 0 ? Double.NaN
                    : m % 2 == 1 ? values[start[k] + m / 2]
                    : ((double) values[start[k] + m / 2 - 1] + values[start[k] + m / 2]) / 2;
            slotOf[kept[k]] = -1;
        }
        return n;
    }
}
