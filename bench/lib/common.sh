# Shared by the download benchmarks: a loopback nginx, timing and the figure line.
# Source it after setting $work (a private temporary folder); it sets $port and serves $work/www.
# $nginx_server, when set, adds directives to the server (e.g. "limit_rate 4m;").

start_nginx() {
  port=$((20000 + RANDOM % 20000))
  mkdir -p "$work/www" "$work/logs"
  chmod 755 "$work"
  cat > "$work/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/logs; proxy_temp_path $work/logs; fastcgi_temp_path $work/logs;
  uwsgi_temp_path $work/logs; scgi_temp_path $work/logs;
  server { listen 127.0.0.1:$port; root $work/www; ${nginx_server:-} }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work"
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0; sleep 0.1; done
  echo "nginx did not start" >&2
  return 1
}

stop_nginx() { [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; true; }

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }

# ratio_line NAME GOAL_OP GOAL VALUES...: the median, min and max of the values and the verdict.
ratio_line() {
  local name=$1 op=$2 goal=$3
  shift 3
  printf '%s\n' "$@" | sort -g | awk -v name="$name" -v op="$op" -v goal="$goal" '
    { v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      ok = (op == ">=") ? (m >= goal) : (m <= goal)
      printf "%s: %.2f (min %.2f max %.2f, goal %s %.2f) %s\n", name, m, v[1], v[NR], op, goal, ok ? "ok" : "short"
    }'
}

# value_line NAME UNIT-less GOAL_OP GOAL VALUES...: as ratio_line, for a measured quantity.
value_line() { ratio_line "$@"; }
