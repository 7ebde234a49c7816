package stereo;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

/**
 * What this process holds at one moment, as the soak and memory tests compare
 * it before and after many calls: what each open descriptor refers to
 * (sorted, the listing's own descriptor included, "?" for one closed while it
 * was read), its threads and its resident memory.
 */
record ProcessSample(List<String> fds, long threads, long rssKb) {

    /**
     * A sample after a garbage collection: garbage arrays hold no native
     * memory, but collecting them first keeps the JVM's own bookkeeping out of
     * the figures.
     */
    static ProcessSample take() throws IOException {
        System.gc();
        return new ProcessSample(openFiles(), threadCount(), vmRssKb());
    }

    /** The descriptors whose targets start with one of the prefixes, sorted. */
    List<String> fdsUnder(String... prefixes) {
        return fds.stream().filter(target -> {
            for (String prefix : prefixes) {
                if (target.startsWith(prefix)) {
                    return true;
                }
            }
            return false;
        }).toList();
    }

    /** Resident memory (VmRSS) in kB. */
    static long vmRssKb() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IOException("no VmRSS in /proc/self/status");
    }

    private static List<String> openFiles() throws IOException {
        List<String> targets = new ArrayList<>();
        try (Stream<Path> fds = Files.list(Path.of("/proc/self/fd"))) {
            for (Path fd : (Iterable<Path>) fds::iterator) {
                try {
                    targets.add(Files.readSymbolicLink(fd).toString());
                } catch (IOException closedMeanwhile) {
                    targets.add("?");
                }
            }
        }
        targets.sort(null);
        return targets;
    }

    private static long threadCount() throws IOException {
        try (Stream<Path> tasks = Files.list(Path.of("/proc/self/task"))) {
            return tasks.count();
        }
    }

    @Override
    public String toString() {
        return "fds " + fds.size() + ", threads " + threads + ", VmRSS " + rssKb + " kB";
    }
}
