# fish completion for zelvo-get
complete -c zelvo-get -s o -l output-dir -r -a '(__fish_complete_directories)' -d 'download folder'
complete -c zelvo-get -s n -l name -x -d 'video name, the base of the file name'
complete -c zelvo-get -s a -l batch-file -r -F -d 'read page addresses from a file (- for standard input)'
complete -c zelvo-get -s j -l jobs -x -d 'downloads at once'
complete -c zelvo-get -s c -l continue -d 'continue partly downloaded files'
complete -c zelvo-get -s N -l connections -x -d 'connections for one download (1-16)'
complete -c zelvo-get -s R -l retries -x -d 'further tries of a failed request'
complete -c zelvo-get -l limit-rate -x -d 'bytes per second per download (500K, 2M)'
complete -c zelvo-get -s q -l quiet -d 'no progress display'
complete -c zelvo-get -l events -d "print each job's events on standard output"
complete -c zelvo-get -s h -l help -d 'show the help'
complete -c zelvo-get -s V -l version -d 'show the version'
